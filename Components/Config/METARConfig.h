#pragma once
// The surface-observation product: switch, feed address, interval, last update, the
// download filter, the alert sound, what the station plot shows and three colour scales.
#include <cstdint>
#include <memory>
#include <string>

#include <DateTime.h>

#include "ColorLevel.h"
#include "DownloadInterval.h"
#include "Filter.h"

namespace NBRConfig {

struct METARConfig {
  bool Checked = false;
  std::shared_ptr<ColorLevelCollection> DewColorCollection = std::make_shared<ColorLevelCollection>();
  std::shared_ptr<ColorLevelCollection> TempColorCollection = std::make_shared<ColorLevelCollection>();
  std::shared_ptr<ColorLevelCollection> WindColorCollection = std::make_shared<ColorLevelCollection>();
  std::string AlertSound;
  bool ShowWind = false;
  bool ShowWeather = false;
  bool ShowPressureRise = false;
  bool ShowPressure = false;
  bool ShowDew = false;
  bool ShowTemp = false;
  bool ShowSky = false;
  bool ShowLabel = false;
  std::int16_t DownloadInterval = DefaultDownloadInterval;  // minutes
  Platform::Date LastUpdated = 0;
  std::shared_ptr<Filter> DownloadFilter = std::make_shared<Filter>();
  std::string URL;

  // The metars element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
