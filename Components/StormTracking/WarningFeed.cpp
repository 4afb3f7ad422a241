// The warnings loader: one warning per child element of the root, its polygon given as up
// to twelve "latN"/"lonN" pairs in hundredths of a degree with west longitudes positive.
#include "Convert.h"
#include "LoaderFrame.h"
#include "Outline.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kWarningsFeed{"updated", true, RecordWalk::Elements, "NBRSTManager:LoadWarnings",
                               "Error while loading Warnings: "};

StormType WarningKind(const std::optional<std::string>& word) {
  if (!word) return StormType::Unknown;
  const std::string upper = Platform::ToUpperAscii(*word);
  if (upper == "TOR") return StormType::Tornado;
  if (upper == "SVR") return StormType::Severe;
  if (upper == "FFW") return StormType::FlashFlood;
  return StormType::Unknown;
}

void ReadVertices(const FeedElement& e, Warning& warning) {
  Outline outline(*warning.CoordinateCollection);
  for (int k = 1; k <= 12; ++k) {
    const auto lat = e.Attribute("lat" + std::to_string(k));
    const auto lon = e.Attribute("lon" + std::to_string(k));
    // A vertex that is not numeric, or sits on longitude 0, is skipped as the feed's filler.
    if (!lat || !lon || !Platform::IsNumeric(*lat) || !Platform::IsNumeric(*lon)) continue;
    double latitude = 0, longitude = 0;
    try {
      latitude = Platform::ToDouble(*lat) / 100;
      longitude = Platform::ToDouble(*lon) * -1 / 100;
    } catch (const Platform::Error&) {
      continue;  // numeric in form but beyond any double: no position either
    }
    if (longitude == 0) continue;
    outline.Append(latitude, longitude);
  }
}

}  // namespace

void StormTrackingManager::LoadWarnings(const std::string& File) {
  auto loaded = LoadFeed<Warning>(File, kWarningsFeed, [this](const Platform::XmlNode& node, RecordContext context) {
    const FeedElement e(node);
    auto w = std::make_shared<Warning>();
    w->Index = std::move(context.index);
    w->WarningType = WarningKind(e.Attribute("type"));
    w->ID = e.Text("id");
    w->Station = e.Text("nws");
    w->TimeIssued = ParseTime(e.Text("timeissued"));
    w->TimeExpires = ParseTime(e.Text("timeexpires"));
    if (e.Has("dir")) w->Direction = e.Integer("dir");
    if (e.Has("speed")) w->Speed = e.Integer("speed");
    w->Reason = e.Text("reason");
    ReadVertices(e, *w);
    if (e.Has("counties")) w->Counties = e.Text("counties");
    return w;
  });
  warnings_ = loaded;
  OnWarningUpdate.Raise(loaded);
}

}  // namespace NBRSTManager
