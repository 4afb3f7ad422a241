#pragma once
// How much one feed of each storm product may hold. A feed is capped in bytes too, but a
// valid feed under that cap can still hold hundreds of thousands of records, each drawn on
// every map; these bounds keep what a load makes in proportion to a real feed. Each is far
// above the largest real feed of its product, and the elements and nodes take the records
// bound of records as large as the largest real one, with room to spare (docs/feeds.md gives
// the figures and why). A feed beyond any bound is refused whole, as a malformed one is, and
// the product loaded before stays.
#include <cstdint>
#include <string_view>

namespace NBRSTManager {

struct FeedBound {
  // Records of the product: warnings, watches, discussions, outlook areas, storm cells,
  // observations, reports or user positions.
  std::int32_t records;
  // Every element of the feed's document: the root, the radar stations, the records and all
  // they hold (an area's vertices, a cell's detections, a report's or position's values).
  std::int32_t elements;
  // Every node the parser makes of the document: the elements, their attributes, texts,
  // comments and processing instructions (and the declaration and document type, though it
  // keeps neither). What the tree takes in memory follows this figure.
  std::int32_t nodes;
  // What a record is called in a refusal ("more than 5,000 warnings").
  const char* recordName;
};

inline constexpr FeedBound kWarningsBound{5'000, 10'000, 500'000, "warnings"};
inline constexpr FeedBound kWatchesBound{1'000, 100'000, 300'000, "watches"};
inline constexpr FeedBound kMDBound{1'000, 100'000, 300'000, "mesoscale discussions"};
inline constexpr FeedBound kOutlooksBound{1'000, 100'000, 300'000, "outlook areas"};
inline constexpr FeedBound kStormCellsBound{30'000, 400'000, 3'400'000, "storm cells"};
inline constexpr FeedBound kObservationsBound{50'000, 100'000, 1'000'000, "observations"};
inline constexpr FeedBound kReportsBound{20'000, 400'000, 800'000, "storm reports"};
inline constexpr FeedBound kPositionsBound{20'000, 400'000, 800'000, "user positions"};

// The bound of the product with that kind word ("Warning", "Watch", "MD", "Outlook", "SA",
// "METAR", "Report", "Position", compared exactly), or null.
constexpr const FeedBound* FeedBoundOf(std::string_view kind) {
  if (kind == "Warning") return &kWarningsBound;
  if (kind == "Watch") return &kWatchesBound;
  if (kind == "MD") return &kMDBound;
  if (kind == "Outlook") return &kOutlooksBound;
  if (kind == "SA") return &kStormCellsBound;
  if (kind == "METAR") return &kObservationsBound;
  if (kind == "Report") return &kReportsBound;
  if (kind == "Position") return &kPositionsBound;
  return nullptr;
}

}  // namespace NBRSTManager
