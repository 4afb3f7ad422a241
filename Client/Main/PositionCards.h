#pragma once
// The position card in the main window: shown from a map window's selection, and hidden
// when the main window loses the focus to a window that is not a card.
#include <cstdint>
#include <memory>

#include "StormTrackingManager.h"

namespace NBRClient {

class MainForm;

// Shows the position card for `position`; `left` and `topBeforeHeight` (screen twips) are
// the anchor as the map window worked it out, before the card's own height is taken off.
void ShowPositionCard(MainForm& form, const std::shared_ptr<NBRSTManager::Position>& position, std::int32_t left,
                      std::int32_t topBeforeHeight);

}  // namespace NBRClient
