// The loaders of the three area feeds (watches, mesoscale discussions, convective outlooks):
// one record per child element of the root, its outline from "coordinate" child elements
// in degrees.
#include <concepts>
#include <string_view>

#include "LoaderFrame.h"
#include "Outline.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kWatchesFeed{"updated", false, RecordWalk::Elements, "NBRSTManager:LoadWatches",
                              "Error while loading Watches: ", kWatchesBound};
const FeedLayout kMDFeed{"updated", false, RecordWalk::Elements, "NBRSTManager:LoadMD",
                         "Error while loading Mesoscale Discussions: ", kMDBound};
// Names lastupdated where the other two layouts name updated.
const FeedLayout kOutlooksFeed{"lastupdated", false, RecordWalk::Elements, "NBRSTManager:LoadOutlooks",
                               "Error while loading Convective Outlooks: ", kOutlooksBound};

// The "type" word, upper-cased and compared exactly; 0 for anything else.
template <typename Kind, size_t N>
Kind KindOf(const FeedElement& e, const std::pair<const char*, Kind> (&words)[N]) {
  const auto word = e.Attribute("type");
  // A missing attribute gives the same zero value as an unknown word, so callers cannot tell the
  // two apart.
  if (!word) return Kind{};
  // Case is ignored but the whole word must match: svr in a watch gives StormType::Severe.
  for (const auto& [text, kind] : words)
    if (Platform::EqualsIgnoreCase(*word, text)) return kind;
  return Kind{};
}

constexpr std::pair<const char*, StormType> kWatchWords[] = {
    {"TOR", StormType::Tornado}, {"SVR", StormType::Severe}, {"FFW", StormType::FlashFlood}};
constexpr std::pair<const char*, MDStormType> kMDWords[] = {
    {"TORW", MDStormType::TornadoWatch},     {"SVRW", MDStormType::SevereWatch},
    {"SVRP", MDStormType::SeverePotential},  {"HRAN", MDStormType::HeavyRain},
    {"HSNW", MDStormType::HeavySnow},        {"FRAN", MDStormType::FreezingRain},
    {"MPRE", MDStormType::MixedPrecip},      {"CONV", MDStormType::ConvectiveTrends}};
// These are two-word phrases, so SLGT alone yields the zero kind.
constexpr std::pair<const char*, OutlookStormType> kOutlookWords[] = {
    {"GEN TSTMS", OutlookStormType::General}, {"SLGT RISK", OutlookStormType::Slight},
    {"MOD RISK", OutlookStormType::Moderate}, {"HIGH RISK", OutlookStormType::High}};

// Overload resolution on the record type picks the word table, which lets ReadArea stay one
// template for all three feeds.
void SetKind(Watch& r, const FeedElement& e) { r.WatchType = KindOf(e, kWatchWords); }
void SetKind(MD& r, const FeedElement& e) { r.MDType = KindOf(e, kMDWords); }
void SetKind(Outlook& r, const FeedElement& e) { r.OutlookType = KindOf(e, kOutlookWords); }

// Returns true on every path, even for an area without coordinate children, for which nothing is
// appended.
template <typename R>
bool ReadArea(const pugi::xml_node& node, R& record) {
  const FeedElement e(node);
  // Compiled in only for record types that have an ID member; for the others the id is not read.
  if constexpr (requires { record.ID; }) record.ID = e.Text("id");
  SetKind(record, e);
  record.TimeIssued = e.DateTime("timeissued");
  record.TimeExpires = e.DateTime("timeexpires");
  // The record's CoordinateCollection is dereferenced here, so it must already be set.
  Outline outline(*record.CoordinateCollection);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Only direct children count, and the name is case-sensitive. The string_view makes this
    // compare text instead of pointers.
    if (!detail::IsElement(child) || std::string_view(child.name()) != "coordinate") continue;
    const FeedElement vertex(child);
    // Separate locals fix the reading order, latitude first; as call arguments the order would be
    // unspecified.
    const double latitude = vertex.Double("latitude");
    const double longitude = vertex.Double("longitude");
    outline.Append(latitude, longitude);
  }
  return true;
}

// Adapts ReadArea to the three-argument reader handed to LoadFeed. The lambda captures nothing, so
// it can outlive this call.
template <typename R>
auto AreaReader() {
  return [](const pugi::xml_node& node, const RecordContext&, R& record) {
    return ReadArea<R>(node, record);
  };
}

}  // namespace

void StormTrackingManager::LoadWatches(const std::string& File) {
  // Loading finishes before watches_ is passed on, so an exception from LoadFeed skips PutInPlace
  // and its update event.
  auto loaded = LoadFeed<Watch>(File, kWatchesFeed, AreaReader<Watch>());
  PutInPlace(watches_, std::move(loaded), OnWatchUpdate);
}

void StormTrackingManager::LoadMD(const std::string& File) {
  auto loaded = LoadFeed<MD>(File, kMDFeed, AreaReader<MD>());
  PutInPlace(mds_, std::move(loaded), OnMDUpdate);
}

void StormTrackingManager::LoadOutlooks(const std::string& File) {
  auto loaded = LoadFeed<Outlook>(File, kOutlooksFeed, AreaReader<Outlook>());
  // The result is handed over as an rvalue, so loaded should not be read after this call.
  PutInPlace(outlooks_, std::move(loaded), OnOutlookUpdate);
}

}  // namespace NBRSTManager
