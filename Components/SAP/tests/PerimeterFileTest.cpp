/*
 * Checks how SAPManager saves perimeters and options as XML and loads them back, and which files
 * it refuses. The fixture gives each test a folder of its own and removes it afterwards. The round
 * trip saves FullPerimeter and compares it with ExpectSameSettings, while refusal tests build XML
 * text from PerimeterElement and File so that one part can be broken at a time. Failures are
 * judged by the Platform::Error thrown and by what the manager holds afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Convert.h"
#include "Error.h"
#include "SAPManager.h"
#include "ScanTestSupport.h"

using namespace NBRSAP;
namespace fs = std::filesystem;

namespace {

class PerimeterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test name and process ID together keep tests that run at the same time in separate processes
    // from sharing a folder or deleting each other's files.
    dir_ = fs::temp_directory_path() /
           ("nbrsap-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    // Binary mode keeps line ends as given, which the byte-for-byte comparisons rely on. The
    // unnamed stream closes at the end of this statement, so the file is complete before its path
    // is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return PathOf(name);
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads raw characters without skipping white space. A file that cannot be opened gives an
    // empty string, so a comparison with expected text then fails.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

// Every setting distinct from its neighbours, so a swapped field shows.
std::shared_ptr<Perimeter> FullPerimeter(const std::string& label) {
  auto p = std::make_shared<Perimeter>();
  p->Label = label;
  p->IsActive = true;
  p->Latitude = 35.2226;
  p->Longitude = -97.4395;
  p->Range = 75;
  p->WarningTornado = true;
  p->WarningFlashFlood = true;
  p->WatchSevere = true;
  p->MDTornadoWatch = true;
  p->MDHeavySnow = true;
  p->MDMixedPrecip = true;
  p->OutlookModerate = true;
  p->SADbz = true;
  p->SADbzValue = 55;
  p->SATVS = true;
  // Set without its switch, like the limits for cell tops, sky, wind direction and dewpoint. The
  // round trip then shows that a limit is kept while its check is off.
  p->SAPOHValue = 70;
  p->SAHailSize = true;
  p->SAHailSizeValue = 1.75;
  p->SAVIL = true;
  p->SAVILValue = 30;
  p->SACellTopsValue = 45.5;
  p->ObsSkyValue = 4;
  p->ObsWindSpeed = true;
  p->ObsWindSpeedValue = 35;
  p->ObsWindDirectionValue = 3;
  p->ObsTemp = true;
  p->ObsTempValue = -10;
  p->ObsDewValue = 68;
  p->ObsPressure = true;
  p->ObsPressureValue = 1009.5;
  p->ObsWeather = true;
  p->ObsWeatherValue = 95;
  return p;
}

// Compares stored settings only; distance and direction are scan results and are left out. A new
// setting belongs both here and in FullPerimeter, or a round trip that loses it would still pass.
// Doubles are compared exactly, because the written text has to bring back the same value.
void ExpectSameSettings(const Perimeter& a, const Perimeter& b) {
  EXPECT_EQ(a.Label, b.Label);
  EXPECT_EQ(a.IsActive, b.IsActive);
  EXPECT_EQ(a.Latitude, b.Latitude);
  EXPECT_EQ(a.Longitude, b.Longitude);
  EXPECT_EQ(a.Range, b.Range);
  EXPECT_EQ(a.WarningTornado, b.WarningTornado);
  EXPECT_EQ(a.WarningSevere, b.WarningSevere);
  EXPECT_EQ(a.WarningFlashFlood, b.WarningFlashFlood);
  EXPECT_EQ(a.WatchTornado, b.WatchTornado);
  EXPECT_EQ(a.WatchSevere, b.WatchSevere);
  EXPECT_EQ(a.WatchFlashFlood, b.WatchFlashFlood);
  EXPECT_EQ(a.MDTornadoWatch, b.MDTornadoWatch);
  EXPECT_EQ(a.MDSevereWatch, b.MDSevereWatch);
  EXPECT_EQ(a.MDSeverePotential, b.MDSeverePotential);
  EXPECT_EQ(a.MDHeavyRain, b.MDHeavyRain);
  EXPECT_EQ(a.MDHeavySnow, b.MDHeavySnow);
  EXPECT_EQ(a.MDFreezingRain, b.MDFreezingRain);
  EXPECT_EQ(a.MDMixedPrecip, b.MDMixedPrecip);
  EXPECT_EQ(a.OutlookHigh, b.OutlookHigh);
  EXPECT_EQ(a.OutlookModerate, b.OutlookModerate);
  EXPECT_EQ(a.OutlookSlight, b.OutlookSlight);
  EXPECT_EQ(a.OutlookGeneral, b.OutlookGeneral);
  EXPECT_EQ(a.SADbz, b.SADbz);
  EXPECT_EQ(a.SADbzValue, b.SADbzValue);
  EXPECT_EQ(a.SATVS, b.SATVS);
  EXPECT_EQ(a.SAMeso, b.SAMeso);
  EXPECT_EQ(a.SAPOH, b.SAPOH);
  EXPECT_EQ(a.SAPOHValue, b.SAPOHValue);
  EXPECT_EQ(a.SAHailSize, b.SAHailSize);
  EXPECT_EQ(a.SAHailSizeValue, b.SAHailSizeValue);
  EXPECT_EQ(a.SAVIL, b.SAVIL);
  EXPECT_EQ(a.SAVILValue, b.SAVILValue);
  EXPECT_EQ(a.SACellTops, b.SACellTops);
  EXPECT_EQ(a.SACellTopsValue, b.SACellTopsValue);
  EXPECT_EQ(a.ObsSky, b.ObsSky);
  EXPECT_EQ(a.ObsSkyValue, b.ObsSkyValue);
  EXPECT_EQ(a.ObsWindSpeed, b.ObsWindSpeed);
  EXPECT_EQ(a.ObsWindSpeedValue, b.ObsWindSpeedValue);
  EXPECT_EQ(a.ObsWindDirection, b.ObsWindDirection);
  EXPECT_EQ(a.ObsWindDirectionValue, b.ObsWindDirectionValue);
  EXPECT_EQ(a.ObsTemp, b.ObsTemp);
  EXPECT_EQ(a.ObsTempValue, b.ObsTempValue);
  EXPECT_EQ(a.ObsDew, b.ObsDew);
  EXPECT_EQ(a.ObsDewValue, b.ObsDewValue);
  EXPECT_EQ(a.ObsPressure, b.ObsPressure);
  EXPECT_EQ(a.ObsPressureValue, b.ObsPressureValue);
  EXPECT_EQ(a.ObsWeather, b.ObsWeather);
  EXPECT_EQ(a.ObsWeatherValue, b.ObsWeatherValue);
}

// A perimeter element in the writer's form, with parts replaceable for the failure cases.
std::string PerimeterElement(const std::string& attributes, const std::string& metar =
    "<metar><sky value=\"0\">False</sky><windspeed value=\"0\">False</windspeed>"
    "<winddirection value=\"0\">False</winddirection><temp value=\"0\">False</temp>"
    "<dew value=\"0\">False</dew><pressure value=\"0\">False</pressure>"
    "<weather value=\"0\">False</weather></metar>",
    const std::string& range = "10", const std::string& latitude = "35", const std::string& longitude = "-97") {
  // The arguments go into the text unescaped, so they must already be valid XML. An empty
  // attributes string leaves out both label and active, and an empty metar drops that whole
  // section. As metar comes before range and the coordinates in the parameter list, a caller that
  // changes one of those has to pass metar too.
  return "<perimeter " + attributes + ">"
         "<origin><latitude>" + latitude + "</latitude><longitude>" + longitude + "</longitude></origin>"
         "<range>" + range + "</range>"
         "<warning><tornado>True</tornado><severe>False</severe><flashflood>False</flashflood></warning>"
         "<watch><tornado>False</tornado><severe>False</severe><flashflood>False</flashflood></watch>"
         "<mesoscalediscussion><tornadowatch>False</tornadowatch><severewatch>False</severewatch>"
         "<severepotential>False</severepotential><heavyrain>False</heavyrain><heavysnow>False</heavysnow>"
         "<freezingrain>False</freezingrain><mixedprecip>False</mixedprecip></mesoscalediscussion>"
         "<convectiveoutlook><high>False</high><moderate>False</moderate><slight>False</slight>"
         "<general>False</general></convectiveoutlook>"
         "<stormattributes><dbz value=\"0\">False</dbz><tvs>False</tvs><meso>False</meso>"
         "<poh value=\"0\">False</poh><hailsize value=\"0\">False</hailsize><vil value=\"0\">False</vil>"
         "<tops value=\"0\">False</tops></stormattributes>" + metar + "</perimeter>";
}

std::string File(const std::string& perimeters) {
  // Both options are True, the opposite of a new manager's settings, so a test can tell whether
  // they were taken from the file.
  return "<stormalertperimeter><soundalarm>True</soundalarm><zoomcenter>True</zoomcenter>" + perimeters +
         "</stormalertperimeter>";
}

}  // namespace

TEST_F(PerimeterFileTest, RoundTripKeepsEverySettingAndAwkwardLabels) {
  SAPManager saved;
  saved.SoundAlarm(true);
  // Mixes markup characters, both kinds of quote, a tab and a line break. XML turns a raw tab or
  // line break inside an attribute into a space, so these come back only if they were written as
  // character references.
  auto first = FullPerimeter("Tom & Jerry's <home> \"base\"\tand\r\nmore");
  auto second = std::make_shared<Perimeter>();  // all defaults, inactive
  second->Label = "";
  second->Distance = 12;  // results are never stored
  second->Direction = 90;
  second->DirectionDesc = "East";
  saved.PerimeterCollection()->Add(first);
  saved.PerimeterCollection()->Add(second);
  EXPECT_TRUE(saved.Save(PathOf("perimeters.xml")));

  SAPManager loaded;
  // Set to the opposite of what was saved, so the load has to write False over it; an option left
  // unread would remain True.
  loaded.ZoomCenter(true);
  loaded.Load(PathOf("perimeters.xml"));
  EXPECT_TRUE(loaded.SoundAlarm());
  EXPECT_FALSE(loaded.ZoomCenter());
  ASSERT_EQ(loaded.PerimeterCollection()->Count(), 2);
  // Items are counted from 1.
  ExpectSameSettings(*loaded.PerimeterCollection()->Item(1), *first);
  ExpectSameSettings(*loaded.PerimeterCollection()->Item(2), *second);
  for (const auto& p : *loaded.PerimeterCollection()) {
    // Loaded perimeters start with blank results, although the second was saved holding 12, 90 and
    // "East".
    EXPECT_EQ(p->Distance, 0);
    EXPECT_EQ(p->Direction, 0);
    EXPECT_EQ(p->DirectionDesc, "");
  }
  const std::string text = ReadAll(PathOf("perimeters.xml"));
  // The text is checked as well, since a mistake shared by writer and reader would cancel out in
  // the round trip. It fixes the number format, the limit as a value attribute and the capitalised
  // True and False.
  EXPECT_NE(text.find("<range>75</range>"), std::string::npos);
  EXPECT_NE(text.find("<hailsize value=\"1.75\">True</hailsize>"), std::string::npos);
  EXPECT_NE(text.find("<tops value=\"45.5\">False</tops>"), std::string::npos);
  EXPECT_NE(text.find("active=\"False\""), std::string::npos);
}

TEST_F(PerimeterFileTest, EmptyListGivesOnlyTheOptions) {
  SAPManager saved;
  saved.ZoomCenter(true);
  EXPECT_TRUE(saved.Save(PathOf("empty.xml")));
  const std::string text = ReadAll(PathOf("empty.xml"));
  EXPECT_NE(text.find("<soundalarm>False</soundalarm>"), std::string::npos);
  EXPECT_NE(text.find("<zoomcenter>True</zoomcenter>"), std::string::npos);
  // The root element cannot match by accident: in its tag the bracket is followed by "stormalert",
  // not by "perimeter".
  EXPECT_EQ(text.find("<perimeter"), std::string::npos);

  SAPManager loaded;
  loaded.Load(PathOf("empty.xml"));
  EXPECT_TRUE(loaded.ZoomCenter());
  EXPECT_EQ(loaded.PerimeterCollection()->Count(), 0);
}

TEST_F(PerimeterFileTest, SecondLoadAppends) {
  const std::string path = Write("two.xml", File(PerimeterElement("label=\"a\" active=\"True\"") +
                                                 PerimeterElement("label=\"b\" active=\"False\"")));
  SAPManager manager;
  manager.Load(path);
  // Load adds to the list without emptying it. Two loads of two perimeters give four, with "a" and
  // "b" again at places 3 and 4.
  manager.Load(path);
  ASSERT_EQ(manager.PerimeterCollection()->Count(), 4);
  EXPECT_EQ(manager.PerimeterCollection()->Item(3)->Label, "a");
  EXPECT_FALSE(manager.PerimeterCollection()->Item(4)->IsActive);
  // Compares pointers: the second load has to create its own objects, or an edit to one entry
  // would change the other.
  EXPECT_NE(manager.PerimeterCollection()->Item(1), manager.PerimeterCollection()->Item(3));
}

TEST_F(PerimeterFileTest, LabelIsFoundByNameWhereverItStands) {
  // The first element has active before label, so taking the first attribute as the label would
  // fail. The second has no label and gets the default text; active, by contrast, is required.
  const std::string path = Write("labels.xml", File(PerimeterElement("active=\"True\" label=\"Second place\"") +
                                                    PerimeterElement("active=\"True\"")));
  SAPManager manager;
  manager.Load(path);
  EXPECT_EQ(manager.PerimeterCollection()->Item(1)->Label, "Second place");
  EXPECT_EQ(manager.PerimeterCollection()->Item(2)->Label, "Unlabeled perimeter");
}

TEST_F(PerimeterFileTest, DeepNestingAndAFifoAreRefused) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  // Closing each tag keeps the text well formed, so depth is the only reason left to refuse it.
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  const std::string fifo = PathOf("fifo.xml");
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // here. Without a refusal up front the test would hang rather than fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {Write("deep.xml", File(PerimeterElement("label=\"a\" active=\"True\"") + deep)), fifo}) {
    SAPManager manager;
    try {
      manager.Load(path);
      // Unlike FAIL, this records the failure without leaving the function, so the other path is
      // still tried.
      ADD_FAILURE() << "no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), 91) << e.Description();
    }
    // The deep file starts with a good perimeter, yet none is loaded: the refusal comes before
    // perimeters are read.
    EXPECT_EQ(manager.PerimeterCollection()->Count(), 0);
  }
}

TEST_F(PerimeterFileTest, FailingPerimeterKeepsTheEarlierOnes) {
  struct Case {
    const char* what;
    std::string second;
    int number;
    // Text the description has to contain, so that the error points at the part concerned.
    const char* mentions;
  };
  // A missing element gives 91 and a missing attribute 94, be it on the perimeter or on a limit.
  // With no attributes at all the error is about active, since label has a default. The range rows
  // also lack the metar section but must report the range, which is read first. 40000 is above
  // 32767, the largest signed 16-bit number, and so gives an overflow error instead of a wrapped
  // value.
  const Case cases[] = {
      {"section missing", PerimeterElement("label=\"b\" active=\"True\"", ""), 91, "metar"},
      {"active missing", PerimeterElement("label=\"b\""), 94, "active"},
      {"no attribute at all", PerimeterElement(""), 94, "active"},
      {"threshold missing",
       PerimeterElement("label=\"b\" active=\"True\"",
                        "<metar><sky>False</sky><windspeed value=\"0\">False</windspeed>"
                        "<winddirection value=\"0\">False</winddirection><temp value=\"0\">False</temp>"
                        "<dew value=\"0\">False</dew><pressure value=\"0\">False</pressure>"
                        "<weather value=\"0\">False</weather></metar>"),
       94, "metar/sky"},
      {"range no number", PerimeterElement("label=\"b\" active=\"True\"", "", "ten"), 13, "range"},
      {"range beyond 16 bits", PerimeterElement("label=\"b\" active=\"True\"", "", "40000"), 6, "range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad perimeter stands between two good ones. Only "a" may remain, which shows that
    // loading stops at the failure and does not go on to "c".
    const std::string path = Write("bad.xml", File(PerimeterElement("label=\"a\" active=\"True\"") + c.second +
                                                   PerimeterElement("label=\"c\" active=\"True\"")));
    SAPManager manager;
    try {
      manager.Load(path);
      FAIL() << "no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Source(), "NBRSAPManager:Load");
      // A search backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(e.Description().rfind("Error while loading \"" + path + "\": ", 0), 0u) << e.Description();
      EXPECT_NE(e.Description().find(c.mentions), std::string::npos) << e.Description();
    }
    // The options are taken over before the perimeters, so they stay in force even though the load
    // failed.
    EXPECT_TRUE(manager.SoundAlarm());
    ASSERT_EQ(manager.PerimeterCollection()->Count(), 1);
    EXPECT_EQ(manager.PerimeterCollection()->Item(1)->Label, "a");
  }
}

// A centre off the globe or a negative range cannot be right: the perimeter does not load,
// and the error names it, the element and the text there. The edges of the globe load, and a
// longitude written east-positive up to 360 loads as the same place from -180 to 180.
TEST_F(PerimeterFileTest, CentreOffTheGlobeOrNegativeRangeIsRefused) {
  // Equal to the default section; it is spelled out because default arguments cannot be skipped to
  // reach the range and the coordinates behind them.
  const std::string metar =
      "<metar><sky value=\"0\">False</sky><windspeed value=\"0\">False</windspeed>"
      "<winddirection value=\"0\">False</winddirection><temp value=\"0\">False</temp>"
      "<dew value=\"0\">False</dew><pressure value=\"0\">False</pressure>"
      "<weather value=\"0\">False</weather></metar>";
  struct Case {
    const char* latitude;
    const char* longitude;
    const char* range;
    int number;  // 0: loads
    const char* field;
    const char* text;
    // Used only by rows that load; the refused rows leave it at 0.
    double loadedLongitude = 0;
  };
  // A number outside its limits gives 5, and text that is not accepted as a number gives 13, which
  // covers the decimal comma and "NaN". Longitudes above 180 have 360 taken off: 181 becomes -179,
  // 263 becomes -97 and 360 becomes 0, while 180 stays as it is. A range of 0 is allowed.
  const Case cases[] = {
      {"91", "-97", "10", 5, "origin/latitude", "91"},
      {"-91", "-97", "10", 5, "origin/latitude", "-91"},
      {"35,4676", "-97", "10", 13, "origin/latitude", "35,4676"},
      {"35", "360.5", "10", 5, "origin/longitude", "360.5"},
      {"35", "400", "10", 5, "origin/longitude", "400"},
      {"35", "-180.5", "10", 5, "origin/longitude", "-180.5"},
      {"35", "NaN", "10", 13, "origin/longitude", "NaN"},
      {"35", "-97", "-1", 5, "range", "-1"},
      {"90", "-180", "0", 0, "", "", -180},
      {"-90", "180", "10", 0, "", "", 180},
      {"35", "181", "10", 0, "", "", -179},
      {"35", "263", "10", 0, "", "", -97},
      {"35", "360", "10", 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude + " " + c.range);
    const std::string path =
        Write("centre.xml", File(PerimeterElement("label=\"a\" active=\"True\"") +
                                 PerimeterElement("label=\"Home\" active=\"True\"", metar, c.range, c.latitude, c.longitude)));
    SAPManager manager;
    if (!c.number) {
      manager.Load(path);
      ASSERT_EQ(manager.PerimeterCollection()->Count(), 2);
      const Perimeter& home = *manager.PerimeterCollection()->Item(2);
      EXPECT_EQ(home.Latitude, Platform::ToDouble(c.latitude));
      EXPECT_EQ(home.Longitude, c.loadedLongitude);
      EXPECT_EQ(home.Range, Platform::ToInteger(c.range));
      // Rows that load end here; the code below expects an error.
      continue;
    }
    try {
      manager.Load(path);
      ADD_FAILURE() << "no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Source(), "NBRSAPManager:Load");
      const std::string& said = e.Description();
      EXPECT_EQ(said.rfind("Error while loading \"" + path + "\": Perimeter \"Home\": ", 0), 0u) << said;
      // The description gives the element's path and then, in quotes, the text as it stands in the
      // file, so a user can find the entry.
      EXPECT_NE(said.find(std::string(c.field) + " (\"" + c.text + "\")"), std::string::npos) << said;
    }
    // The valid perimeter before the refused one stays loaded.
    ASSERT_EQ(manager.PerimeterCollection()->Count(), 1);
    EXPECT_EQ(manager.PerimeterCollection()->Item(1)->Label, "a");
  }
}

// A longitude written east-positive (263 for 97 degrees west) loads as its place, and the
// perimeter alerts on a warning there.
TEST_F(PerimeterFileTest, AnEastPositiveLongitudeLoadsAsItsPlaceAndAlerts) {
  const std::string path = Write("perimeters.xml", File(PerimeterElement(
      "label=\"Norman\" active=\"True\"",
      "<metar><sky value=\"0\">False</sky><windspeed value=\"0\">False</windspeed>"
      "<winddirection value=\"0\">False</winddirection><temp value=\"0\">False</temp>"
      "<dew value=\"0\">False</dew><pressure value=\"0\">False</pressure>"
      "<weather value=\"0\">False</weather></metar>",
      "25", "35.2", "263")));
  SAPManager manager;
  manager.Load(path);
  ASSERT_EQ(manager.PerimeterCollection()->Count(), 1);
  // 263 - 360 = -97. The stored value is already the converted one, so scans work with it
  // directly.
  EXPECT_EQ(manager.PerimeterCollection()->Item(1)->Longitude, -97);
  NBRSAPTest::AlertRecorder recorder(manager);
  auto warnings = std::make_shared<NBRSTManager::WarningCollection>();
  // Placed a tenth of a degree north and west of the loaded centre at 35.2 and -97, well within
  // the range of 25.
  auto tornado = NBRSAPTest::Area<NBRSTManager::Warning>(35.3, -97.1);
  tornado->WarningType = NBRSTManager::StormType::Tornado;
  NBRSAPTest::AddRecord(*warnings, tornado);
  manager.ScanWarning(warnings);
  ASSERT_EQ(recorder.alerts.size(), 1u);
  EXPECT_EQ(recorder.alerts[0].Message, "Tornado Warning");
  EXPECT_EQ(recorder.alerts[0].PerimeterLabel, "Norman");
}

// A file that did not load whole is kept aside beside it, byte for byte, before any save
// can write over it.
TEST_F(PerimeterFileTest, ARefusedFileIsKeptAsideWhole) {
  const std::string text = File(PerimeterElement("label=\"Home\" active=\"True\"",
      "<metar><sky value=\"0\">False</sky><windspeed value=\"0\">False</windspeed>"
      "<winddirection value=\"0\">False</winddirection><temp value=\"0\">False</temp>"
      "<dew value=\"0\">False</dew><pressure value=\"0\">False</pressure>"
      "<weather value=\"0\">False</weather></metar>", "25", "35,4676", "-97.5164"));
  // The file holds a single perimeter with a decimal comma in its latitude, so nothing from it can
  // be loaded. A later save would then write a list without it, which is why the copy matters.
  const std::string path = Write("perimeters.xml", text);
  SAPManager manager;
  try {
    manager.Load(path);
    ADD_FAILURE() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_NE(e.Description().find("Perimeter \"Home\": Type mismatch in origin/latitude (\"35,4676\")"),
              std::string::npos)
        << e.Description();
  }
  EXPECT_EQ(manager.PerimeterCollection()->Count(), 0);
  // The copy takes the full file name plus ".bad". The original has to remain as well, so the file
  // is copied and not renamed.
  EXPECT_EQ(ReadAll(path + ".bad"), text);
  EXPECT_EQ(ReadAll(path), text);
}

TEST_F(PerimeterFileTest, MissingOrMalformedFileChangesNothing) {
  // The first 300 characters end long before the closing root tag, so the text is not well formed.
  const std::string malformed = Write("broken.xml", File(PerimeterElement("label=\"a\" active=\"True\"")).substr(0, 300));
  for (const std::string& path : {PathOf("absent.xml"), malformed}) {
    SAPManager manager;
    manager.SoundAlarm(true);
    // State from before the load, which has to survive. ZoomCenter is left at False while the file
    // says True, so options applied from a broken file would show. This differs from a bad
    // perimeter in a well-formed file, where the options and earlier perimeters are kept.
    manager.PerimeterCollection()->Add(std::make_shared<Perimeter>());
    try {
      manager.Load(path);
      FAIL() << "no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Source(), "NBRSAPManager:Load");
      EXPECT_EQ(e.Description().rfind("Error while loading \"" + path + "\": ", 0), 0u);
    }
    EXPECT_TRUE(manager.SoundAlarm());
    EXPECT_FALSE(manager.ZoomCenter());
    EXPECT_EQ(manager.PerimeterCollection()->Count(), 1);
  }
}

TEST_F(PerimeterFileTest, SaveFailureNamesTheFileAndLeavesTheOldOne) {
  SAPManager manager;
  manager.PerimeterCollection()->Add(FullPerimeter("x"));
  // The folder does not exist, and Save is expected to report that rather than create it.
  const std::string nowhere = PathOf("no-such-folder/perimeters.xml");
  try {
    (void)manager.Save(nowhere);
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Source(), "NBRSAPManager:Save");
    EXPECT_EQ(e.Description().rfind("Error while saving \"" + nowhere + "\": ", 0), 0u);
  }
  // A label XML cannot hold: the error comes before the file is touched.
  const std::string path = Write("keep.xml", "old");
  // The length of 5 covers the four letters and the control character 1, which XML 1.0 forbids
  // even as a character reference. Escaping cannot help here, so Save has to throw.
  manager.PerimeterCollection()->Item(1)->Label = std::string("bell\x01", 5);
  EXPECT_THROW((void)manager.Save(path), Platform::Error);
  EXPECT_EQ(ReadAll(path), "old");
}
