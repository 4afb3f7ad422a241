// The surface-observation loader: one observation per child element of the root, every
// value an attribute. An observation without a position is dropped and takes no number.
#include "LoaderFrame.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kObservationFeed{"lastupdated", false, RecordWalk::Elements, "NBRSTManager:LoadMETAR",
                                  "Error while loading Surface Observations: ", kObservationsBound};

// Stations of one feed mostly share a few observation times: each distinct text is
// converted once.
class ObservationTimes {
 public:
  Platform::Date Of(std::string_view text) {
    if (text != last_) {
      value_ = FeedElement::ToDate("attribute", "time", text);
      last_.assign(text);
    }
    return value_;
  }

 private:
  std::string last_;
  Platform::Date value_ = 0;
};

bool ReadObservation(const pugi::xml_node& node, Platform::Date feedTime, METAR& obs, ObservationTimes& times) {
  const FeedElement e(node);
  obs.Station = e.Text("station");
  const auto latitude = e.Present("latitude");
  if (!latitude) return false;
  obs.Latitude = FeedElement::ToDouble("attribute", "latitude", *latitude);
  const auto longitude = e.Present("longitude");
  if (!longitude) return false;
  obs.Longitude = std::string(*longitude);
  e.Optional("temp", obs.Temperature);
  e.Optional("dew", obs.Dewpoint);
  e.Optional("pres", obs.Pressure);
  e.Optional("dir", obs.WindDirection);
  e.Optional("speed", obs.WindSpeed);
  e.Optional("wvht", obs.WaveHeight);
  e.Optional("state", obs.State);
  obs.Sky = static_cast<SkyType>(e.Long("sky"));
  obs.Weather = static_cast<WeatherType>(e.Long("weather"));
  e.Optional("vis", obs.Visibility);
  e.Optional("ceil", obs.Ceiling);
  e.Optional("presc", obs.PressureChange);
  const auto time = e.Present("time");
  obs.ObsTime = time ? times.Of(*time) : feedTime;
  return true;
}

}  // namespace

void StormTrackingManager::LoadMETAR(const std::string& File) {
  ObservationTimes times;
  auto loaded = LoadFeed<METAR>(File, kObservationFeed, [&times](const pugi::xml_node& node, const RecordContext& context, METAR& obs) {
    return ReadObservation(node, context.feedTime, obs, times);
  });
  PutInPlace(observations_, std::move(loaded), OnMETARUpdate);
}

}  // namespace NBRSTManager
