#pragma once
// The surface observation table: one row per reporting station with its sky, wind,
// temperature, dew point, pressure, visibility, ceiling, weather, time and distance.
#include <memory>

#include "FeedCollection.h"
#include "METAR.h"
#include "SummaryWindow.h"

namespace NBRClient {

class ObsSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();

  explicit ObsSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnMETARUpdate(const std::shared_ptr<NBRSTManager::METARCollection>& WC);
  void STM_OnMETARSelected(const std::shared_ptr<NBRSTManager::METAR>& W);

  // "+" or "-" and the pressure text of the change's magnitude; empty for no change.
  static std::string FormatPressureChange(double millibars);
};

}  // namespace NBRClient
