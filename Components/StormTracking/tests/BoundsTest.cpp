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
#include "StormFeedsAtBound.h"
#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;
using NBRTest::GroupedCount;
using NBRTest::StormFeed;
using NBRTest::StormFeedShapeOf;

namespace {

// One product as the test drives it: how it is loaded and what the manager holds of it.
struct Product {
  const char* kind;
  std::function<void(StormTrackingManager&, const std::string&)> load;
  std::function<int(StormTrackingManager&)> count;
  std::function<const void*(StormTrackingManager&)> held;
};

const Product kProducts[] = {
    {"Warning", [](auto& m, auto& f) { m.LoadWarnings(f); }, [](auto& m) { return m.WarningCollection()->Count(); },
     [](auto& m) -> const void* { return m.WarningCollection().get(); }},
    {"Watch", [](auto& m, auto& f) { m.LoadWatches(f); }, [](auto& m) { return m.WatchCollection()->Count(); },
     [](auto& m) -> const void* { return m.WatchCollection().get(); }},
    {"MD", [](auto& m, auto& f) { m.LoadMD(f); }, [](auto& m) { return m.MDCollection()->Count(); },
     [](auto& m) -> const void* { return m.MDCollection().get(); }},
    {"Outlook", [](auto& m, auto& f) { m.LoadOutlooks(f); }, [](auto& m) { return m.OutlookCollection()->Count(); },
     [](auto& m) -> const void* { return m.OutlookCollection().get(); }},
    {"SA", [](auto& m, auto& f) { m.LoadStormAttributes(f); },
     [](auto& m) { return m.StormAttributeCollection()->Count(); },
     [](auto& m) -> const void* { return m.StormAttributeCollection().get(); }},
    {"METAR", [](auto& m, auto& f) { m.LoadMETAR(f); }, [](auto& m) { return m.METARCollection()->Count(); },
     [](auto& m) -> const void* { return m.METARCollection().get(); }},
    {"Report", [](auto& m, auto& f) { m.LoadReports(f); }, [](auto& m) { return m.ReportCollection()->Count(); },
     [](auto& m) -> const void* { return m.ReportCollection().get(); }},
    {"Position", [](auto& m, auto& f) { m.LoadPositions(f); }, [](auto& m) { return m.PositionCollection()->Count(); },
     [](auto& m) -> const void* { return m.PositionCollection().get(); }},
};

void PrintTo(const Product& p, std::ostream* out) { *out << p.kind; }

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
  p.load(manager, WriteFeed("at.xml", StormFeed(p.kind, bound.records, bound.elements)));
  ASSERT_EQ(p.count(manager), bound.records);
  ASSERT_EQ(updates, 1);
  const void* loaded = p.held(manager);

  struct Beyond {
    std::int64_t records, elements;
    std::string told;
  } const beyond[] = {
      {bound.records + 1, bound.records + 2 + StormFeedShapeOf(p.kind).wrappers,
       "the feed holds more than " + GroupedCount(bound.records) + " " + bound.recordName},
      {1, bound.elements + 1,
       "the feed holds more than " + GroupedCount(bound.elements) + " elements, the most a feed of " + bound.recordName +
           " may hold"},
  };
  for (const Beyond& b : beyond) {
    const auto e = ErrorOf([&] { p.load(manager, WriteFeed("beyond.xml", StormFeed(p.kind, b.records, b.elements))); });
    ASSERT_TRUE(e) << b.records << " records, " << b.elements << " elements";
    EXPECT_EQ(e->Number(), Platform::Overflow);
    EXPECT_NE(e->Description().find("Error while loading "), std::string::npos) << e->Description();
    EXPECT_NE(e->Description().find(b.told), std::string::npos) << e->Description();
    EXPECT_EQ(p.held(manager), loaded) << "the last whole product stays";
    EXPECT_EQ(p.count(manager), bound.records);
    EXPECT_EQ(updates, 1);
  }
}

// The count comes before the parse: a feed beyond its bound and cut short is refused for what
// it holds, not for its form.
TEST_P(BoundsTest, AFeedBeyondItsBoundIsRefusedBeforeItIsParsed) {
  const Product& p = GetParam();
  const FeedBound& bound = *FeedBoundOf(p.kind);
  std::string cut = StormFeed(p.kind, bound.records + 1, bound.records + 2 + StormFeedShapeOf(p.kind).wrappers);
  cut.resize(cut.rfind('<'));  // the end tags gone
  const auto e = ErrorOf([&] { p.load(manager, WriteFeed("cut.xml", cut)); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), Platform::Overflow) << e->Description();
  EXPECT_EQ(updates, 0);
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
  EXPECT_TRUE(doc.load_buffer(text.data(), text.size(),
                              pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single))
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
      R"(<r><a t="x> <b/><c/>" u='/>'/><d v="'" w='"'></d></r>)",
      R"(<r><![CDATA[<a/><b>]]]]><![CDATA[>]]><a/><?pi <b/> ?></r>)",
      R"(<!DOCTYPE r [ <!ELEMENT r ANY> <!ATTLIST r a CDATA "<x>"> ]><r><a/></r>)",
      R"(<!DOCTYPE r [ <!-- it's --> <?pi a'b ?> <![IGNORE[ <![ x ]]> <!ELEMENT x ANY> ]]> <!ENTITY e "<a/>"> ]><r><a/><b/></r>)",
      "<r>\n  <s id=\"1\">\n    <c/>\n    <c><m/></c>\n  </s>\n  <s/>\n</r>\n",
  };
  for (const std::string& text : documents) {
    const std::int64_t expected = ParsedElements(text);
    for (size_t piece = 1; piece <= text.size(); ++piece) {
      FeedElementCount count(2);
      for (size_t at = 0; at < text.size(); at += piece) count.Read(std::string_view(text).substr(at, piece));
      count.Finish();
      ASSERT_EQ(count.Elements(), expected) << text << " in reads of " << piece;
    }
  }
  // Records at their depth only: the cells of stations, not the stations.
  const auto records = [](const std::string& text, int depth) {
    FeedElementCount count(depth);
    count.Read(text);
    count.Finish();
    return count.Records();
  };
  EXPECT_EQ(records(documents[6], 3), 2);  // the cells of the stations
  EXPECT_EQ(records(documents[6], 2), 2);  // the stations
  EXPECT_EQ(records(documents[0], 2), 3);
}

}  // namespace
