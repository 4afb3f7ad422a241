// The warnings loader: one warning per child element of the root, its polygon given as up
// to twelve "latN"/"lonN" pairs in hundredths of a degree with west longitudes positive.
#include <algorithm>
#include <memory>

#include "Convert.h"
#include "LoaderFrame.h"
#include "Outline.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

// A warning of a load gets its vertex list from the loader's chunks, not one of its own.
template <>
struct BlockEntry<Warning> {
  Warning record{nullptr};
};

namespace {

const FeedLayout kWarningsFeed{"updated", true, RecordWalk::Elements, "NBRSTManager:LoadWarnings",
                               "Error while loading Warnings: ", kWarningsBound};

StormType WarningKind(const std::optional<std::string_view>& word) {
  if (!word) return StormType::Unknown;
  if (Platform::EqualsIgnoreCase(*word, "TOR")) return StormType::Tornado;
  if (Platform::EqualsIgnoreCase(*word, "SVR")) return StormType::Severe;
  if (Platform::EqualsIgnoreCase(*word, "FFW")) return StormType::FlashFlood;
  return StormType::Unknown;
}

constexpr const char* kLatitudes[] = {"lat1", "lat2", "lat3", "lat4", "lat5", "lat6",
                                      "lat7", "lat8", "lat9", "lat10", "lat11", "lat12"};
constexpr const char* kLongitudes[] = {"lon1", "lon2", "lon3", "lon4", "lon5", "lon6",
                                       "lon7", "lon8", "lon9", "lon10", "lon11", "lon12"};

// The value of a number text; false for a text that is none (or beyond any double).
bool Number(const char* text, double& value) {
  if (FeedElement::ReadPlainDecimal(text, nullptr, value)) return true;
  if (!Platform::IsNumeric(text)) return false;
  try {
    value = Platform::ToDouble(text);
    return true;
  } catch (const Platform::Error&) {
    return false;
  }
}

// The vertex lists of one load, made a chunk at a time: each chunk is one shared object that
// lives while any warning with a list in it does. Chunks grow, so a small feed holds little.
class VertexLists {
 public:
  std::shared_ptr<CoordinateList> Next() {
    if (used_ == size_) {
      size_ = size_ ? std::min<size_t>(size_ * 2, kLargest) : kFirst;
      chunk_ = std::make_shared<CoordinateList[]>(size_);
      used_ = 0;
    }
    return std::shared_ptr<CoordinateList>(chunk_, &chunk_[used_++]);
  }

 private:
  static constexpr size_t kFirst = 8, kLargest = 256;
  std::shared_ptr<CoordinateList[]> chunk_;
  size_t size_ = 0, used_ = 0;
};

void ReadVertices(const FeedElement& e, Warning& warning) {
  Outline outline(*warning.CoordinateCollection);
  for (int k = 0; k < 12; ++k) {
    const char* lat = e.Value(kLatitudes[k]);
    const char* lon = e.Value(kLongitudes[k]);
    // A vertex that is not numeric, or sits on longitude 0, is skipped as the feed's filler.
    if (!lat || !lon) continue;
    double latitude, longitude;
    if (!Number(lat, latitude) || !Number(lon, longitude) || longitude == 0) continue;
    outline.Append(latitude / 100, longitude * -1 / 100);
  }
}

}  // namespace

void StormTrackingManager::LoadWarnings(const std::string& File) {
  // Every stamp of one feed is placed against the same moment.
  const Platform::Date now = clock_.UtcNow();
  const Platform::CivilTime today = Platform::Split(now);
  // A day-hour-minute stamp; its error names the attribute. Warnings of one feed share a
  // few stamps: a text like the one before is not worked out again.
  struct Stamp {
    std::string text;
    Platform::Date value = 0;
  } issued, expires;
  auto StampOf = [&](const FeedElement& e, const char* name, Stamp& last) {
    const std::string_view text = e.TextView(name);
    if (!last.text.empty() && text == last.text) return last.value;
    try {
      last.value = ParseTime(text, now, today);
      last.text.assign(text);
      return last.value;
    } catch (const Platform::Error& error) {
      Platform::Raise(error.Number(), error.Source(), error.Description() + " in attribute \"" + name + "\"");
    }
  };
  VertexLists lists;
  auto loaded = LoadFeed<Warning>(File, kWarningsFeed, [&](const pugi::xml_node& node, const RecordContext&, Warning& w) {
    const FeedElement e(node);
    w.WarningType = WarningKind(e.Attribute("type"));
    w.ID = e.Text("id");
    w.Station = e.Text("nws");
    w.TimeIssued = StampOf(e, "timeissued", issued);
    w.TimeExpires = StampOf(e, "timeexpires", expires);
    e.Optional("dir", w.Direction);
    e.Optional("speed", w.Speed);
    w.Reason = e.Text("reason");
    w.CoordinateCollection = lists.Next();
    ReadVertices(e, w);
    e.Optional("counties", w.Counties);
    return true;
  });
  PutInPlace(warnings_, std::move(loaded), OnWarningUpdate);
}

}  // namespace NBRSTManager
