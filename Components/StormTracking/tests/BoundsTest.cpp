// A feed is bounded in what it holds: each product's feed at its bound loads, one record or
// one element beyond is refused whole and the product loaded before stays. The count that
// refuses it is taken from the bytes, as the parser would see the elements.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "FeedBounds.h"
#include "FeedCount.h"
#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

// One product as the test drives it: its bound, how a feed of it is made and loaded, and
// what the manager holds of it.
struct Product {
  const char* kind;
  const char* open;    // the root's start tag (and, for storm cells, the station's)
  const char* close;   // their end tags
  const char* record;  // a record's start tag without its ">"
  const char* end;     // a record's end tag
  int wrappers;        // elements between the root and the records
  std::function<void(StormTrackingManager&, const std::string&)> load;
  std::function<int(StormTrackingManager&)> count;
  std::function<const void*(StormTrackingManager&)> held;
};

template <typename Collection>
const void* Held(const std::shared_ptr<Collection>& c) {
  return c.get();
}

const Product kProducts[] = {
    {"Warning", R"(<warnings updated="5/20/2024 10:15:00 PM GMT">)", "</warnings>",
     R"(<w id="" nws="" timeissued="200000" timeexpires="200100" reason="")", "</w>", 0,
     [](auto& m, auto& f) { m.LoadWarnings(f); }, [](auto& m) { return m.WarningCollection()->Count(); },
     [](auto& m) { return Held(m.WarningCollection()); }},
    {"Watch", R"(<watches updated="5/20/2024 10:00:00 PM">)", "</watches>",
     R"(<a id="1" type="TOR" timeissued="5/20/2024 9:00:00 PM" timeexpires="5/21/2024 3:00:00 AM")", "</a>", 0,
     [](auto& m, auto& f) { m.LoadWatches(f); }, [](auto& m) { return m.WatchCollection()->Count(); },
     [](auto& m) { return Held(m.WatchCollection()); }},
    {"MD", R"(<mds updated="5/20/2024 10:00:00 PM">)", "</mds>",
     R"(<a id="1" type="TORW" timeissued="5/20/2024 9:00:00 PM" timeexpires="5/21/2024 3:00:00 AM")", "</a>", 0,
     [](auto& m, auto& f) { m.LoadMD(f); }, [](auto& m) { return m.MDCollection()->Count(); },
     [](auto& m) { return Held(m.MDCollection()); }},
    {"Outlook", R"(<outlooks lastupdated="5/20/2024 10:00:00 PM">)", "</outlooks>",
     R"(<a type="SLGT RISK" timeissued="5/20/2024 9:00:00 PM" timeexpires="5/21/2024 3:00:00 AM")", "</a>", 0,
     [](auto& m, auto& f) { m.LoadOutlooks(f); }, [](auto& m) { return m.OutlookCollection()->Count(); },
     [](auto& m) { return Held(m.OutlookCollection()); }},
    {"SA", R"(<stormattributes lastupdated="5/20/2024 10:20:00 PM"><station id="KTLX">)", "</station></stormattributes>",
     R"(<cell id="C" posh="0" poh="0")", "</cell>", 1, [](auto& m, auto& f) { m.LoadStormAttributes(f); },
     [](auto& m) { return m.StormAttributeCollection()->Count(); },
     [](auto& m) { return Held(m.StormAttributeCollection()); }},
    {"METAR", R"(<observations lastupdated="5/20/2024 10:00:00 PM">)", "</observations>",
     R"(<o station="K" latitude="35" longitude="-97" sky="0" weather="0")", "</o>", 0,
     [](auto& m, auto& f) { m.LoadMETAR(f); }, [](auto& m) { return m.METARCollection()->Count(); },
     [](auto& m) { return Held(m.METARCollection()); }},
    {"Report", R"(<reports updated="5/20/2024 10:00:00 PM">)", "</reports>", "<r", "</r>", 0,
     [](auto& m, auto& f) { m.LoadReports(f); }, [](auto& m) { return m.ReportCollection()->Count(); },
     [](auto& m) { return Held(m.ReportCollection()); }},
    {"Position", R"(<positions updated="5/20/2024 10:00:00 PM">)", "</positions>", "<p", "</p>", 0,
     [](auto& m, auto& f) { m.LoadPositions(f); }, [](auto& m) { return m.PositionCollection()->Count(); },
     [](auto& m) { return Held(m.PositionCollection()); }},
};

// A feed of `records` records holding `elements` elements in all: the root, the wrappers, the
// records, and elements no reader looks at inside the last record.
std::string Feed(const Product& p, std::int64_t records, std::int64_t elements) {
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

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

class BoundsTest : public ::testing::TestWithParam<Product> {
 protected:
  BoundsTest() : clock(Platform::MakeDate(2024, 5, 20, 22, 30)), manager(clock) {
    const auto count = [this](auto) { ++updates; };
    manager.OnWarningUpdate.Connect(count);
    manager.OnWatchUpdate.Connect(count);
    manager.OnMDUpdate.Connect(count);
    manager.OnOutlookUpdate.Connect(count);
    manager.OnStormAttributesUpdate.Connect(count);
    manager.OnMETARUpdate.Connect(count);
    manager.OnReportUpdate.Connect(count);
    manager.OnPositionUpdate.Connect(count);
  }
  Platform::FixedClock clock;
  StormTrackingManager manager;
  int updates = 0;
};

TEST_P(BoundsTest, AtItsBoundLoadsBeyondItIsRefusedAndTheLastProductStays) {
  const Product& p = GetParam();
  const FeedBound& bound = *FeedBoundOf(p.kind);

  // Exactly at both bounds: loads whole.
  p.load(manager, WriteFeed("at.xml", Feed(p, bound.records, bound.elements)));
  ASSERT_EQ(p.count(manager), bound.records);
  ASSERT_EQ(updates, 1);
  const void* loaded = p.held(manager);

  struct Beyond {
    std::int64_t records, elements;
    std::string told;
  } const beyond[] = {
      {bound.records + 1, bound.records + 2 + p.wrappers,
       "the feed holds more than " + Grouped(bound.records) + " " + bound.recordName},
      {1, bound.elements + 1,
       "the feed holds more than " + Grouped(bound.elements) + " elements, the most a feed of " + bound.recordName +
           " may hold"},
  };
  for (const Beyond& b : beyond) {
    const auto e = ErrorOf([&] { p.load(manager, WriteFeed("beyond.xml", Feed(p, b.records, b.elements))); });
    ASSERT_TRUE(e) << b.records << " records, " << b.elements << " elements";
    EXPECT_EQ(e->Number(), Platform::Overflow);
    EXPECT_NE(e->Description().find("Error while loading "), std::string::npos) << e->Description();
    EXPECT_NE(e->Description().find(b.told), std::string::npos) << e->Description();
    EXPECT_EQ(p.held(manager), loaded) << "the last whole product stays";
    EXPECT_EQ(p.count(manager), bound.records);
    EXPECT_EQ(updates, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProduct, BoundsTest, ::testing::ValuesIn(kProducts),
                         [](const auto& info) { return std::string(info.param.kind); });

// Every bound lies far above the largest real feed, and numbers run past what 16 bits hold.
TEST(FeedBounds, ArePositiveAndTheirRecordsFitTheirElements) {
  for (const char* kind : {"Warning", "Watch", "MD", "Outlook", "SA", "METAR", "Report", "Position"}) {
    const FeedBound* bound = FeedBoundOf(kind);
    ASSERT_NE(bound, nullptr) << kind;
    EXPECT_GE(bound->records, 1000) << kind;
    EXPECT_GE(bound->elements, 2 * bound->records) << kind;
  }
  EXPECT_EQ(FeedBoundOf("warning"), nullptr);
  EXPECT_GT(kObservationsBound.records, 32767);
}

// Elements as pugixml finds them, in any split of the bytes into reads.
std::int64_t ParsedElements(const std::string& text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                                             pugi::parse_doctype))
      << text;
  std::int64_t n = 0;
  struct Walker : pugi::xml_tree_walker {
    std::int64_t* n;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element) ++*n;
      return true;
    }
  } walker;
  walker.n = &n;
  doc.traverse(walker);
  return n;
}

TEST(FeedElementCount, CountsTheElementsTheParserFindsInEveryReadOfTheBytes) {
  const std::string documents[] = {
      R"(<r updated="1"><a/><b x="1"></b><c><d/></c></r>)",
      R"(<?xml version="1.0"?><!-- <x/> <y> --><r><a t="<b/>" u='>'/><!----><a>x &lt;c/&gt; y</a></r>)",
      R"(<r><![CDATA[<a/><b>]]]]><![CDATA[>]]><a/><?pi <b/> ?></r>)",
      R"(<!DOCTYPE r [ <!ELEMENT r ANY> <!ATTLIST r a CDATA "<x>"> ]><r><a/></r>)",
      "<r>\n  <s id=\"1\">\n    <c/>\n    <c><m/></c>\n  </s>\n  <s/>\n</r>\n",
  };
  for (const std::string& text : documents) {
    const std::int64_t expected = ParsedElements(text);
    for (size_t piece = 1; piece <= text.size(); ++piece) {
      FeedElementCount count(2);
      for (size_t at = 0; at < text.size(); at += piece) count.Read(std::string_view(text).substr(at, piece));
      ASSERT_EQ(count.Elements(), expected) << text << " in reads of " << piece;
    }
  }
  // Records at their depth only: the cells of stations, not the stations.
  FeedElementCount cells(3);
  cells.Read(documents[4]);
  EXPECT_EQ(cells.Records(), 2);
  FeedElementCount stations(2);
  stations.Read(documents[4]);
  EXPECT_EQ(stations.Records(), 2);
  FeedElementCount level(2);
  level.Read(documents[0]);
  EXPECT_EQ(level.Records(), 3);
}

}  // namespace
