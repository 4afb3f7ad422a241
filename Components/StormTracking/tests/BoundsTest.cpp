// A feed is bounded in what it holds: each product's feed at its bound loads, one record or
// one element beyond is refused whole and the product loaded before stays. The count that
// refuses it is taken from the bytes, as the parser would see the elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "../fuzz/CountAgainstParse.h"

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

// The real feeds of each product: the test data, which follow the sample products, and the
// demo site's feeds (paths in the source tree).
std::vector<std::string> RealFeedsOf(std::string_view kind) {
  const std::string data = "Components/StormTracking/tests/data/";
  const struct {
    const char* kind;
    const char* demo;
    std::vector<std::string> testData;
  } feeds[] = {
      {"Warning", "Warnings.xml", {data + "warnings_fwd.xml", "Client/Queue/tests/data/warnings.xml"}},
      {"Watch", "Watches.xml", {data + "watches_spc.xml"}},
      {"MD", "MD.xml", {data + "md_spc.xml"}},
      {"Outlook", "Outlooks.xml", {data + "outlooks_spc.xml"}},
      {"SA", "SA.xml", {data + "cells.xml", data + "cells_detections.xml"}},
      {"METAR", "Obs.xml", {data + "obs_collective.xml", "Client/Overlays/tests/data/obs_collective.xml"}},
      {"Report", "Reports.xml", {data + "reports_lsr.xml"}},
      {"Position", "PosTrack.xml", {}},
  };
  for (const auto& f : feeds) {
    if (kind != f.kind) continue;
    std::vector<std::string> files{std::string("demo/site/") + f.demo, std::string("demo/site/feeds/") + f.demo};
    files.insert(files.end(), f.testData.begin(), f.testData.end());
    for (std::string& file : files) file = std::string(NBR_SOURCE_DIR) + "/" + file;
    return files;
  }
  throw std::invalid_argument("no storm product of that kind");
}

struct Figures {
  std::int64_t elements = 0, nodes = 0;
};

// What the count makes of a text that is one record, or a whole feed.
Figures CountOf(const std::string& text) {
  FeedCount count(1);
  count.Read(text);
  count.Finish();
  return {count.Elements(), count.Nodes() - FeedCount::kUnfinishedAttribute};
}

// The record with `inside` added to what it holds.
std::string Holding(const std::string& record, const std::string& inside) {
  if (record.ends_with("/>")) {
    const std::string name = record.substr(1, record.find_first_of(" \t\r\n/>") - 1);
    return record.substr(0, record.size() - 2) + ">" + inside + "</" + name + ">";
  }
  const size_t end = record.rfind("</");
  return record.substr(0, end) + inside + record.substr(end);
}

// The record of the product's real feeds with the most nodes, as its feed writes it.
std::string LargestRealRecord(std::string_view kind) {
  std::string largest;
  std::int64_t most = 0;
  for (const std::string& file : RealFeedsOf(kind)) {
    pugi::xml_document doc;
    const pugi::xml_parse_result read = doc.load_file(file.c_str(), Platform::XmlDocument::ParseOptions());
    EXPECT_TRUE(read) << file;
    const auto consider = [&](const pugi::xml_node& record) {
      std::ostringstream text;
      record.print(text, "", pugi::format_raw);
      if (const std::int64_t nodes = CountOf(text.str()).nodes; nodes > most) {
        most = nodes;
        largest = text.str();
      }
    };
    for (const pugi::xml_node& child : doc.document_element().children()) {
      if (child.type() != pugi::node_element) continue;
      if (kind != "SA") {
        consider(child);
        continue;
      }
      for (const pugi::xml_node& cell : child.children())
        if (cell.type() == pugi::node_element) consider(cell);
    }
  }
  return largest;
}

// A feed of as many records as the bound allows, each as large as the largest real one, loads;
// one more record, or more elements or nodes than the bound, is refused. The bounds keep some
// room above it.
TEST_P(BoundsTest, ItsBoundOfRecordsAsLargeAsTheLargestRealOneLoads) {
  const Product& p = GetParam();
  const FeedBound& bound = *FeedBoundOf(p.kind);
  const NBRTest::StormFeedShape& shape = StormFeedShapeOf(p.kind);
  const std::string record = LargestRealRecord(p.kind);
  ASSERT_FALSE(record.empty());
  // `records` of them, the last holding `more` besides.
  const auto feedOf = [&](std::int64_t records, const std::string& more) {
    std::string feed = shape.open;
    feed.reserve(feed.size() + static_cast<size_t>(records) * record.size() + more.size() + 64);
    for (std::int64_t i = 1; i < records; ++i) feed += record;
    return feed + Holding(record, more) + shape.close;
  };
  const std::string atBound = feedOf(bound.records, "");
  const Figures real = CountOf(record), feed = CountOf(atBound);
  SCOPED_TRACE("the largest real record: " + std::to_string(real.elements) + " elements, " +
               std::to_string(real.nodes) + " nodes; the feed of its records bound of them: " +
               std::to_string(feed.elements) + " and " + std::to_string(feed.nodes));
  EXPECT_LE(feed.elements * 6, bound.elements * 5) << "the bound is less than a fifth above it";
  EXPECT_LE(feed.nodes * 6, bound.nodes * 5) << "the bound is less than a fifth above it";

  p.load(manager, WriteFeed("at.xml", atBound));
  ASSERT_EQ(p.count(manager), bound.records);
  ASSERT_EQ(updates, 1);
  const void* loaded = p.held(manager);

  const std::string most = ", the most a feed of " + std::string(bound.recordName) + " may hold";
  std::string elements, comments;
  for (std::int64_t n = feed.elements; n <= bound.elements; ++n) elements += "<x/>";
  for (std::int64_t n = feed.nodes; n <= bound.nodes; ++n) comments += "<!---->";
  const struct {
    const char* what;
    std::string feed;
    std::string told;
  } beyond[] = {
      {"one record more", feedOf(bound.records + 1, ""),
       "the feed holds more than " + GroupedCount(bound.records) + " " + bound.recordName + most},
      {"one element more", feedOf(bound.records, elements),
       "the feed holds more than " + GroupedCount(bound.elements) + " elements" + most},
      {"one node more", feedOf(bound.records, comments), "the feed holds more than " + GroupedCount(bound.nodes) + " nodes"},
  };
  for (const auto& b : beyond) {
    SCOPED_TRACE(b.what);
    const auto e = ErrorOf([&] { p.load(manager, WriteFeed("beyond.xml", b.feed)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), Platform::Overflow);
    EXPECT_NE(e->Description().find(b.told), std::string::npos) << e->Description();
    EXPECT_EQ(p.held(manager), loaded) << "the last whole product stays";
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
TEST(FeedBounds, ArePositiveAndTheirRecordsFitTheirElementsAndNodes) {
  for (const char* kind : {"Warning", "Watch", "MD", "Outlook", "SA", "METAR", "Report", "Position"}) {
    const FeedBound* bound = FeedBoundOf(kind);
    ASSERT_NE(bound, nullptr) << kind;
    EXPECT_GE(bound->records, 1000) << kind;
    EXPECT_GE(bound->elements, 2 * bound->records) << kind;
    EXPECT_GE(bound->nodes, 2 * bound->elements) << kind;
  }
  EXPECT_EQ(FeedBoundOf("warning"), nullptr);
  EXPECT_GT(kObservationsBound.records, 32767);
}

// Encoded as UTF-16 or UTF-32, with a byte-order mark or without.
std::string Encoded(const std::u32string& text, int width, bool bigEndian, bool mark) {
  std::string out;
  const auto put = [&](char32_t c) {
    for (int k = 0; k < width; ++k) {
      const int shift = 8 * (bigEndian ? width - 1 - k : k);
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  };
  if (mark) put(U'\uFEFF');
  for (char32_t c : text) {
    if (width == 2 && c > 0xFFFF) throw std::invalid_argument("no surrogates here");
    put(c);
  }
  return out;
}

std::u32string Widened(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// What the parser would build beyond a bound, in ways the count must see: comments,
// instructions, texts, attributes; and a feed beyond its records in UTF-16 or UTF-32, its
// root carrying an attribute named "Ģ" (U+0122, whose first byte in UTF-16 is a double
// quote's) and every value in single quotes.
TEST_P(BoundsTest, WhatTheParserWouldBuildBeyondTheBoundIsRefusedInEveryEncoding) {
  const Product& p = GetParam();
  const FeedBound& bound = *FeedBoundOf(p.kind);
  const NBRTest::StormFeedShape& shape = StormFeedShapeOf(p.kind);
  p.load(manager, WriteFeed("at.xml", StormFeed(p.kind, 1, 1 + shape.wrappers + 1)));
  const void* loaded = p.held(manager);
  const std::string nodesTold = "the feed holds more than " + GroupedCount(bound.nodes) + " nodes";

  // One record, holding `each` as often as it takes to pass the node bound.
  const auto recordHolding = [&](const std::string& each, std::int64_t nodesEach, const std::string& closing) {
    std::string feed = std::string(shape.open) + shape.record;
    feed += closing == ">" ? "" : " ";
    std::string inside;
    for (std::int64_t n = 1 + shape.wrappers + 1; n <= bound.nodes; n += nodesEach) inside += each;
    return feed + (closing == ">" ? ">" + inside + shape.end : inside + "/>") + shape.close;
  };
  std::string quoted = StormFeed(p.kind, bound.records + 1, bound.records + 1 + shape.wrappers + 1);
  std::replace(quoted.begin(), quoted.end(), '"', '\'');
  std::u32string wide = Widened(quoted);
  wide.insert(wide.find(U' '), U" \u0122=''");
  struct Row {
    const char* what;
    std::string feed;
    int error;
    std::string told;
  } const rows[] = {
      {"comments", recordHolding("<!---->", 1, ">"), Platform::Overflow, nodesTold},
      {"instructions", recordHolding("<?p?>", 1, ">"), Platform::Overflow, nodesTold},
      {"texts", recordHolding("t<?p?>", 2, ">"), Platform::Overflow, nodesTold},
      {"CDATA sections", recordHolding("<![CDATA[]]>", 1, ">"), Platform::Overflow, nodesTold},
      {"attributes", recordHolding("a='' ", 1, "/>"), Platform::Overflow, nodesTold},
      {"UTF-16, little-endian", Encoded(wide, 2, false, false), Platform::ObjectNotSet, "UTF-16 or UTF-32"},
      {"UTF-16, big-endian", Encoded(wide, 2, true, false), Platform::ObjectNotSet, "UTF-16 or UTF-32"},
      {"UTF-16, marked", Encoded(wide, 2, false, true), Platform::ObjectNotSet, "UTF-16 or UTF-32"},
      {"UTF-32, little-endian", Encoded(wide, 4, false, false), Platform::ObjectNotSet, "UTF-16 or UTF-32"},
      {"UTF-32, big-endian, marked", Encoded(wide, 4, true, true), Platform::ObjectNotSet, "UTF-16 or UTF-32"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto e = ErrorOf([&] { p.load(manager, WriteFeed("beyond.xml", row.feed)); });
    if (!e) {
      ADD_FAILURE() << "loaded " << p.count(manager) << " records";
      continue;
    }
    EXPECT_EQ(e->Number(), row.error) << e->Description();
    EXPECT_NE(e->Description().find(row.told), std::string::npos) << e->Description();
    EXPECT_EQ(p.held(manager), loaded) << "the last whole product stays";
    EXPECT_EQ(updates, 1);
  }
}

// Figures of what pugixml builds, as the count counts them.
NBRSTManagerFuzz::ParsedFigures Parsed(const std::string& text) {
  return NBRSTManagerFuzz::ParsedFiguresOf(text, Platform::XmlEncoding::Utf8);
}

TEST(FeedCount, CountsWhatTheParserBuildsInEveryReadOfTheBytes) {
  const struct {
    std::string text;
    int unkept;  // nodes counted that the parser reads and keeps no node of: the declaration, the document type
  } documents[] = {
      {R"(<r updated="1"><a/><b x="1"></b><c><d/></c></r>)", 0},
      {R"(<?xml version="1.0"?><!-- <x/> <y> --><r><a t="<b/>" u='>'/><!----><a>x &lt;c/&gt; y</a></r>)", 1},
      {R"(<r><a t="x> <b/><c/>" u='/>'/><d v="'" w='"'></d></r>)", 0},
      {R"(<r><![CDATA[<a/><b>]]]]><![CDATA[>]]><a/><?pi <b/> ?></r>)", 0},
      {R"(<!DOCTYPE r [ <!ELEMENT r ANY> <!ATTLIST r a CDATA "<x>"> ]><r><a/></r>)", 1},
      {R"(<!DOCTYPE r [ <!-- it's --> <?pi a'b ?> <![IGNORE[ <![ x ]]> <!ELEMENT x ANY> ]]> <!ENTITY e "<a/>"> ]><r><a/><b/></r>)", 1},
      {"<r>\n  <s id=\"1\">\n    <c/>\n    <c><m/></c>\n  </s>\n  <s/>\n</r>\n", 0},
      // blanks are a node only as an element's only content
      {"<r>\n <a> </a><b>\t<!---->\n</b><c>  <d/> </c><e> \r\n</e>text<?p?>more<![CDATA[]]> </r>", 0},
      {"<!-- before --><?p?> <r a = \"1\"  b='2'\tc=\"\" _d:e='' \xC4\xA2=\"\"/> <!-- after -->", 0},
      // values, blanks and texts across the blocks of 64 bytes the count reads in
      {"<r a=\"" + std::string(100, 'x') + ">\" b='" + std::string(70, '"') + "' c=\"" + std::string(60, '\'') +
           "\"><s x=\"" + std::string(130, '>') + "\"/>" + std::string(90, ' ') + "<e>" + std::string(80, '\n') +
           "</e><f>" + std::string(200, 't') + "</f><g " + std::string(70, ' ') + "y='>'" + std::string(64, ' ') + "/></r>",
       0},
  };
  for (const auto& [text, unkept] : documents) {
    const NBRSTManagerFuzz::ParsedFigures parsed = Parsed(text);
    for (size_t piece = 1; piece <= text.size(); ++piece) {
      FeedCount count(2);
      for (size_t at = 0; at < text.size(); at += piece) count.Read(std::string_view(text).substr(at, piece));
      count.Finish();
      ASSERT_EQ(count.Elements(), parsed.elements) << text << " in reads of " << piece;
      ASSERT_EQ(count.Nodes(), parsed.nodes + unkept + FeedCount::kUnfinishedAttribute) << text << " in reads of " << piece;
      ASSERT_EQ(count.Records(), parsed.atDepth[2]) << text << " in reads of " << piece;
    }
  }
  // Records at their depth only: the cells of stations, not the stations.
  const auto records = [](const std::string& text, int depth) {
    FeedCount count(depth);
    count.Read(text);
    count.Finish();
    return count.Records();
  };
  EXPECT_EQ(records(documents[6].text, 3), 2);  // the cells of the stations
  EXPECT_EQ(records(documents[6].text, 2), 2);  // the stations
  EXPECT_EQ(records(documents[0].text, 2), 3);
}

// A feed is parsed in the encoding the count reads it in: what the parser's own guess would
// take, but never UTF-16 or UTF-32. ASCII bytes that declare UTF-16 are read as UTF-8, as the
// parser reads them.
TEST(FeedEncoding, IsTheParsersGuessButNeverAWideOne) {
  using Platform::XmlEncoding;
  const struct {
    std::string text;
    std::optional<XmlEncoding> encoding;
  } rows[] = {
      {"<r/>", XmlEncoding::Utf8},
      {"", XmlEncoding::Utf8},
      {"\xEF\xBB\xBF<r/>", XmlEncoding::Utf8},
      {R"(<?xml version="1.0" encoding="utf-8"?><r/>)", XmlEncoding::Utf8},
      {R"(<?xml version="1.0" encoding="UTF-16"?><r/>)", XmlEncoding::Utf8},
      {R"(<?xml version="1.0" encoding="windows-1252"?><r/>)", XmlEncoding::Utf8},
      {R"(<?xml version="1.0" encoding="ISO-8859-1"?><r/>)", XmlEncoding::Latin1},
      {R"(<?xml version="1.0" encoding = 'iso-8859-1' ?><r/>)", XmlEncoding::Latin1},
      {R"(<?xml version="1.0" encoding="Latin1"?><r/>)", XmlEncoding::Latin1},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", XmlEncoding::Utf8},
      {std::string("<\0r\0/\0>\0", 8), std::nullopt},
      {std::string("\0<\0r\0/\0>", 8), std::nullopt},
      {std::string("<\0\0\0", 4), std::nullopt},
      {std::string("\0\0\0<", 4), std::nullopt},
      {"\xFF\xFE<\0", std::nullopt},
      {"\xFE\xFF\0<", std::nullopt},
      {std::string("\0\0\xFE\xFF", 4), std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FeedEncoding(row.text), row.encoding) << row.text;
    if (!row.encoding) continue;
    // The same tree as the parser's own guess makes.
    pugi::xml_document guessed, chosen;
    guessed.load_buffer(row.text.data(), row.text.size(), Platform::XmlDocument::ParseOptions());
    chosen.load_buffer(row.text.data(), row.text.size(), Platform::XmlDocument::ParseOptions(),
                       *row.encoding == XmlEncoding::Utf8 ? pugi::encoding_utf8 : pugi::encoding_latin1);
    std::ostringstream a, b;
    guessed.save(a);
    chosen.save(b);
    EXPECT_EQ(a.str(), b.str()) << row.text;
  }
}

// A feed in ISO-8859-1 loads, its letters read as they were written.
TEST(FeedEncoding, AFeedDeclaredInLatin1Loads) {
  StormTrackingManager manager;
  manager.LoadReports(WriteFeed("latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                              "<reports updated=\"5/20/2024 10:00:00 PM\"><report><location>Montr\xE9"
                                              "al</location></report></reports>"));
  ASSERT_EQ(manager.ReportCollection()->Count(), 1);
  EXPECT_EQ(manager.ReportCollection()->Item("ID0")->Location, "Montr\xC3\xA9" "al");
}

}  // namespace
