#pragma once
// Storm feeds of a given number of records and elements, for the tests that load each
// product at its bound and beyond it. Every record is valid and as small as its loader
// allows; the elements beyond the records are ones no reader looks at, inside the last record.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace NBRTest {

struct StormFeedShape {
  const char* kind;    // the kind word of the product's records
  const char* open;    // the root's start tag (and, for storm cells, the station's)
  const char* close;   // their end tags
  const char* record;  // a record's start tag without its ">"
  const char* end;     // a record's end tag
  int wrappers;        // elements between the root and the records
};

inline constexpr StormFeedShape kStormFeedShapes[] = {
    {"Warning", R"(<warnings updated="5/20/2024 10:15:00 PM GMT">)", "</warnings>",
     R"(<w id="" nws="" timeissued="200000" timeexpires="200100" reason="")", "</w>", 0},
    {"Watch", R"(<watches updated="5/20/2024 10:00:00 PM">)", "</watches>",
     R"(<a id="1" type="TOR" timeissued="5/20/2024 9:00:00 PM" timeexpires="5/21/2024 3:00:00 AM")", "</a>", 0},
    {"MD", R"(<mds updated="5/20/2024 10:00:00 PM">)", "</mds>",
     R"(<a id="1" type="TORW" timeissued="5/20/2024 9:00:00 PM" timeexpires="5/21/2024 3:00:00 AM")", "</a>", 0},
    {"Outlook", R"(<outlooks lastupdated="5/20/2024 10:00:00 PM">)", "</outlooks>",
     R"(<a type="SLGT RISK" timeissued="5/20/2024 9:00:00 PM" timeexpires="5/21/2024 3:00:00 AM")", "</a>", 0},
    {"SA", R"(<stormattributes lastupdated="5/20/2024 10:20:00 PM"><station id="KTLX">)",
     "</station></stormattributes>", R"(<cell id="C" posh="0" poh="0")", "</cell>", 1},
    {"METAR", R"(<observations lastupdated="5/20/2024 10:00:00 PM">)", "</observations>",
     R"(<o station="K" latitude="35" longitude="-97" sky="0" weather="0")", "</o>", 0},
    {"Report", R"(<reports updated="5/20/2024 10:00:00 PM">)", "</reports>", "<r", "</r>", 0},
    {"Position", R"(<positions updated="5/20/2024 10:00:00 PM">)", "</positions>", "<p", "</p>", 0},
};

inline const StormFeedShape& StormFeedShapeOf(std::string_view kind) {
  for (const StormFeedShape& shape : kStormFeedShapes)
    if (kind == shape.kind) return shape;
  throw std::invalid_argument("no storm product of that kind");
}

// A feed of `records` records holding `elements` elements in all (at least the root, the
// wrappers and the records).
inline std::string StormFeed(std::string_view kind, std::int64_t records, std::int64_t elements) {
  const StormFeedShape& p = StormFeedShapeOf(kind);
  const std::int64_t inside = elements - 1 - p.wrappers - records;
  std::string out = p.open;
  for (std::int64_t i = 0; i < records; ++i) {
    out += p.record;
    if (i + 1 < records || inside <= 0) {
      out += "/>";
      continue;
    }
    out += ">";
    for (std::int64_t k = 0; k < inside; ++k) out += "<x/>";
    out += p.end;
  }
  return out + p.close;
}

// "5,000": a count as the refusals write it.
inline std::string GroupedCount(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace NBRTest
