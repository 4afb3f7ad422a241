// The surface-observation loader: one observation per child element of the root, every
// value an attribute. An observation without a position is dropped and takes no number.
#include "LoaderFrame.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kObservationFeed{"lastupdated", false, RecordWalk::Elements, "NBRSTManager:LoadMETAR",
                                  "Error while loading Surface Observations: "};

std::shared_ptr<METAR> ReadObservation(const Platform::XmlNode& node, Platform::Date feedTime, std::string index) {
  const FeedElement e(node);
  auto obs = std::make_shared<METAR>();
  obs->Index = std::move(index);
  obs->Station = e.Text("station");
  if (!e.Has("latitude")) return nullptr;
  obs->Latitude = e.Double("latitude");
  if (!e.Has("longitude")) return nullptr;
  obs->Longitude = e.Text("longitude");
  if (e.Has("temp")) obs->Temperature = e.Integer("temp");
  if (e.Has("dew")) obs->Dewpoint = e.Integer("dew");
  if (e.Has("pres")) obs->Pressure = e.Double("pres");
  if (e.Has("dir")) obs->WindDirection = e.Integer("dir");
  if (e.Has("speed")) obs->WindSpeed = e.Integer("speed");
  if (e.Has("wvht")) obs->WaveHeight = e.Single("wvht");
  if (e.Has("state")) obs->State = e.Text("state");
  obs->Sky = static_cast<SkyType>(e.Long("sky"));
  obs->Weather = static_cast<WeatherType>(e.Long("weather"));
  if (e.Has("vis")) obs->Visibility = e.Single("vis");
  if (e.Has("ceil")) obs->Ceiling = e.Double("ceil");
  if (e.Has("presc")) obs->PressureChange = e.Double("presc");
  obs->ObsTime = e.Has("time") ? e.DateTime("time") : feedTime;
  return obs;
}

}  // namespace

void StormTrackingManager::LoadMETAR(const std::string& File) {
  auto loaded = LoadFeed<METAR>(File, kObservationFeed, [](const Platform::XmlNode& node, RecordContext context) {
    return ReadObservation(node, context.feedTime, std::move(context.index));
  });
  observations_ = loaded;
  OnMETARUpdate.Raise(loaded);
}

}  // namespace NBRSTManager
