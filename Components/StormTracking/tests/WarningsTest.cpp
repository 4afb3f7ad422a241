/*
 * Checks how a warnings feed becomes Warning objects: kind, motion, times, polygon, and the errors
 * for missing or malformed attributes. The first test loads a stored data file; the others write
 * small feeds into the test's temporary folder and inspect the loaded item or the raised error.
 * The clock is fixed at 2:30 on 22 Jan 2018, so results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

class WarningsTest : public ::testing::Test {
 protected:
  WarningsTest() : clock(Platform::MakeDate(2018, 1, 22, 2, 30)), manager(clock) {}

  // Loads one warning element with the given attributes (plus the required ones that the
  // case does not mention) and gives it back.
  std::shared_ptr<Warning> LoadOne(const std::string& attributes) {
    std::string element = "<warning " + attributes;
    // An attribute counts as given when its name and "=" appear in the text, even with an empty
    // value. For example, id="" nws="" keeps both empty texts and gains only the two times and the
    // reason.
    for (const char* required : {"id", "nws", "timeissued", "timeexpires", "reason"})
      if (attributes.find(std::string(required) + "=") == std::string::npos)
        element += std::string(" ") + required + (std::string(required).rfind("time", 0) == 0 ? "=\"220206\"" : "=\"x\"");
    element += "/>";
    manager.LoadWarnings(WriteFeed("one.xml", "<warnings updated=\"1/22/2018 2:10:00 AM\">" + element + "</warnings>"));
    // Cases in a loop share one manager, so they rely on each load replacing the previous one: the
    // first item must be the element just written.
    return manager.WarningCollection()->Item(1);
  }
  // Empty when the load succeeds, so callers assert that there is an error before they read it.
  std::optional<Platform::Error> LoadOneFails(const std::string& attributes) {
    return ErrorOf([&] { LoadOne(attributes); });
  }
  // Pairs are latitude first, in collection order. They are compared for exact equality, so order
  // and count matter as well as the values.
  static std::vector<std::pair<double, double>> Vertices(const Warning& w) {
    std::vector<std::pair<double, double>> out;
    for (const auto& v : *w.CoordinateCollection) out.emplace_back(v->Latitude, v->Longitude);
    return out;
  }

  // Declared before the manager because members are built in declaration order and the manager's
  // constructor is given this clock.
  Platform::FixedClock clock;
  StormTrackingManager manager;
};

// The Fort Worth tornado warning of 22 Jan 2018, its polygon from the product's LAT...LON line.
TEST_F(WarningsTest, RealWarningPolygon) {
  manager.LoadWarnings(DataFile("warnings_fwd.xml"));
  const auto warnings = manager.WarningCollection();
  EXPECT_DOUBLE_EQ(warnings->LastUpdated, Platform::MakeDate(2018, 1, 22, 2, 10));
  ASSERT_EQ(warnings->Count(), 1);
  // The collection key is not the warning's own ID, which is checked separately below.
  const auto w = warnings->Item("ID0");
  EXPECT_EQ(w->WarningType, StormType::Tornado);
  EXPECT_EQ(w->WarningTypeString(), "Tornado Warning");
  EXPECT_EQ(w->ID, "KFWD.TO.W.0006");
  EXPECT_EQ(w->Station, "FWD");
  EXPECT_DOUBLE_EQ(w->TimeIssued, Platform::MakeDate(2018, 1, 22, 2, 6));
  EXPECT_DOUBLE_EQ(w->TimeExpires, Platform::MakeDate(2018, 1, 22, 2, 45));
  EXPECT_EQ(w->Direction, 225);
  EXPECT_EQ(w->Speed, 43);
  EXPECT_EQ(w->Reason, "Radar indicated rotation.");
  EXPECT_EQ(w->Counties, "Hopkins");
  // The closing repeat of the first vertex is left out.
  const std::vector<std::pair<double, double>> expected{{32.96, -95.57}, {33.21, -95.31}, {32.96, -95.31}};
  EXPECT_EQ(Vertices(*w), expected);
  EXPECT_TRUE(w->IsTargetable());
  EXPECT_TRUE(w->HasBulletin());
}

TEST_F(WarningsTest, KindWords) {
  // Case is ignored, but the whole word must match: a trailing dot, a longer word or a leading
  // space gives Unknown, as do an empty and an absent type.
  const std::pair<const char*, StormType> cases[] = {
      {"type=\"tor\"", StormType::Tornado},        {"type=\"Svr\"", StormType::Severe},
      {"type=\"FFW\"", StormType::FlashFlood},     {"type=\"TOR.\"", StormType::Unknown},
      {"type=\"TORNADO\"", StormType::Unknown},    {"type=\" TOR\"", StormType::Unknown},
      {"type=\"\"", StormType::Unknown},           {"", StormType::Unknown},
  };
  for (const auto& [attributes, kind] : cases) {
    SCOPED_TRACE(attributes);
    EXPECT_EQ(LoadOne(attributes)->WarningType, kind);
  }
  Warning w;
  // Numbers that match no kind give an empty text, unlike 0, which has a text of its own.
  const std::pair<int, const char*> texts[] = {{0, "Unknown Warning"}, {2, "Svr Tstm Warning"}, {3, "Flash Flood Warning"}, {7, ""}, {-1, ""}};
  for (const auto& [value, text] : texts) {
    w.WarningType = static_cast<StormType>(value);
    EXPECT_EQ(w.WarningTypeString(), text);
  }
}

TEST_F(WarningsTest, MotionValues) {
  // An error of 0 marks a case that must load. Absent and empty values both become -1, and halves
  // round to the even neighbour: 12.5 gives 12 and 13.5 gives 14. Text that is no number and a
  // number that is too large raise different errors.
  struct Case {
    const char* attributes;
    int direction, speed, error;
  } cases[] = {
      {"", -1, -1, 0},
      {"dir=\"\" speed=\"\"", -1, -1, 0},
      {"dir=\"270\" speed=\"35\"", 270, 35, 0},
      {"dir=\"12.5\" speed=\"13.5\"", 12, 14, 0},
      {"dir=\"NE\"", 0, 0, 13},
      {"speed=\"40000\"", 0, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    if (c.error) {
      const auto e = LoadOneFails(c.attributes);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->Number(), c.error);
      EXPECT_TRUE(StartsWith(e->Description(), "Error while loading Warnings: "));
    } else {
      const auto w = LoadOne(c.attributes);
      EXPECT_EQ(w->Direction, c.direction);
      EXPECT_EQ(w->Speed, c.speed);
    }
  }
}

TEST_F(WarningsTest, VerticesInHundredthsWestPositive) {
  // Longitudes change sign: 9745 becomes -97.45 and -8000 becomes 80.0. Latitude and longitude
  // pair up by number, and a pair with a missing or unreadable half is skipped without ending the
  // list. A zero longitude drops its pair, while a zero latitude is kept. Repeats are dropped
  // wherever they occur: in the five-pair case, pairs 3 and 5 repeat 1 and 2, which leaves three.
  struct Case {
    const char* attributes;
    std::vector<std::pair<double, double>> vertices;
  } cases[] = {
      {R"(lat1="3512" lon1="9745")", {{35.12, -97.45}}},
      {R"(lat1="abc" lon1="9745" lat2="3500" lon2="9700")", {{35.0, -97.0}}},
      {R"(lat1="3500" lon1="9700" lat3="3600" lon3="0" lat4="0" lon4="9700")", {{35.0, -97.0}, {0.0, -97.0}}},
      {R"(lat1="3500" lon2="9700" lat3="3600" lon3="9600")", {{36.0, -96.0}}},  // half pairs
      {R"(lat1="1" lon1="2" lat2="3" lon2="4" lat3="1" lon3="2" lat4="5" lon4="6" lat5="3" lon5="4")",
       {{0.01, -0.02}, {0.03, -0.04}, {0.05, -0.06}}},
      {R"(lat12="3000" lon12="-8000" lat13="3100" lon13="9000")", {{30.0, 80.0}}},  // at most twelve
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(Vertices(*LoadOne(c.attributes)), c.vertices);
  }
}

TEST_F(WarningsTest, RequiredAttributes) {
  for (const char* name : {"id", "nws", "timeissued", "timeexpires", "reason"}) {
    SCOPED_TRACE(name);
    std::string element = "<warning";
    for (const char* other : {"id", "nws", "timeissued", "timeexpires", "reason"})
      if (std::string(other) != name) element += std::string(" ") + other + "=\"220206\"";
    element += "/>";
    const auto e = ErrorOf([&] {
      // The first element has all five attributes, some of them empty, so the error can only come
      // from the second, which lacks the one under test.
      manager.LoadWarnings(WriteFeed("req.xml", "<w updated=\"1/22/2018\"><warning id=\"\" nws=\"\" timeissued=\"220206\" "
                                                "timeexpires=\"220206\" reason=\"\"/>" + element + "</w>"));
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), 94);
    EXPECT_EQ(e->Source(), "NBRSTManager:LoadWarnings");
    EXPECT_NE(e->Description().find(name), std::string::npos) << e->Description();
  }
  // Empty texts are texts; an empty or wrong time is not a time.
  EXPECT_EQ(LoadOne(R"(id="" nws="")")->ID, "");
  // An empty, a too short and an out-of-range time all raise the same error, and its description
  // must name the time attribute.
  for (const char* bad : {R"(timeissued="")", R"(timeexpires="2202")", R"(timeissued="222506")"}) {
    const auto e = LoadOneFails(bad);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), 13);
    EXPECT_NE(e->Description().find("attribute \"time"), std::string::npos) << e->Description();
  }
}

}  // namespace
