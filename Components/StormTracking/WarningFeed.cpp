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

StormType WarningKind(const std::optional<std::string_view>& word) {
  if (!word) return StormType::Unknown;
  const std::string upper = Platform::ToUpperAscii(*word);
  if (upper == "TOR") return StormType::Tornado;
  if (upper == "SVR") return StormType::Severe;
  if (upper == "FFW") return StormType::FlashFlood;
  return StormType::Unknown;
}

constexpr const char* kLatitudes[] = {"lat1", "lat2", "lat3", "lat4", "lat5", "lat6",
                                      "lat7", "lat8", "lat9", "lat10", "lat11", "lat12"};
constexpr const char* kLongitudes[] = {"lon1", "lon2", "lon3", "lon4", "lon5", "lon6",
                                       "lon7", "lon8", "lon9", "lon10", "lon11", "lon12"};

// The value of a number text, or nothing for a text that is none (or beyond any double).
std::optional<double> Number(std::string_view text) {
  if (const auto plain = FeedElement::PlainDecimal(text)) return plain;
  if (!Platform::IsNumeric(text)) return std::nullopt;
  try {
    return Platform::ToDouble(text);
  } catch (const Platform::Error&) {
    return std::nullopt;
  }
}

void ReadVertices(const FeedElement& e, Warning& warning) {
  Outline outline(*warning.CoordinateCollection);
  for (int k = 0; k < 12; ++k) {
    const auto lat = e.Attribute(kLatitudes[k]);
    const auto lon = e.Attribute(kLongitudes[k]);
    // A vertex that is not numeric, or sits on longitude 0, is skipped as the feed's filler.
    if (!lat || !lon) continue;
    const auto latitude = Number(*lat), longitude = Number(*lon);
    if (!latitude || !longitude || *longitude == 0) continue;
    outline.Append(*latitude / 100, *longitude * -1 / 100);
  }
}

}  // namespace

void StormTrackingManager::LoadWarnings(const std::string& File) {
  // A day-hour-minute stamp; its error names the attribute.
  auto StampOf = [this](const FeedElement& e, const char* name) {
    const std::string text = e.Text(name);
    try {
      return ParseTime(text);
    } catch (const Platform::Error& error) {
      Platform::Raise(error.Number(), error.Source(), error.Description() + " in attribute \"" + name + "\"");
    }
  };
  auto loaded = LoadFeed<Warning>(File, kWarningsFeed, [&](const Platform::XmlNode& node, RecordContext context) {
    const FeedElement e(node);
    auto w = std::make_shared<Warning>();
    w->Index = std::move(context.index);
    w->WarningType = WarningKind(e.Attribute("type"));
    w->ID = e.Text("id");
    w->Station = e.Text("nws");
    w->TimeIssued = StampOf(e, "timeissued");
    w->TimeExpires = StampOf(e, "timeexpires");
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
