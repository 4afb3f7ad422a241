#pragma once
// The position list: one row per position another user reported, with the user's icon,
// callsign, home or mobile state, comment, age of the report, distance, position, heading
// and group code.
#include <memory>

#include "FeedCollection.h"
#include "Position.h"
#include "SummaryWindow.h"

namespace NBRClient {

class PosTrackSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();
  // "Icon0" to "Icon24" for the built-in icons, "Custom" for any other number.
  static QString IconKey(std::int16_t icon);

  explicit PosTrackSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnPositionUpdate(const std::shared_ptr<NBRSTManager::PositionCollection>& WC);
  void STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W);
};

}  // namespace NBRClient
