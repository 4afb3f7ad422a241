#pragma once
// The position and webcam cards in the main window: shown from a map window's selection,
// unloaded with the other cards, and the position card hidden when the program loses the
// focus to another application.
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
