/*
 * Checks the text that storm-tracking settings write and what a load takes back from it. Helpers
 * build the exact text of fresh settings, and the first tests compare it with ToXML in memory. The
 * file tests save one ConfigurationManager to a temporary folder, often edit the saved text, and
 * load it into another manager, so a difference shows what was written, read or skipped. A load
 * fills the objects a manager already holds: lists grow, and a failed load leaves old and new
 * values mixed. Tests therefore start from a new manager or a known model.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ConfigurationManager.h"
#include "Convert.h"
#include "Error.h"
#include "Populate.h"
#include "TestFiles.h"
#include "Xml.h"

namespace {

using namespace NBRConfig;
using namespace NBRConfigTest;

// The field lines carry no indentation, although the tags around them do. The comparisons are
// exact, so both this order and the missing blanks are part of the expected format.
const std::string kFreshStyle = Lines({"<icon>0</icon>", "<color>0</color>", "<transparency>0</transparency>",
                                       "<borderwidth>0</borderwidth>", "<blink>False</blink>",
                                       "<blinkrate>0</blinkrate>", "<showicon>False</showicon>",
                                       "<showdirection>False</showdirection>", "<showspeed>False</showspeed>",
                                       "<showeffectivetime>False</showeffectivetime>",
                                       "<showtimeexpires>False</showtimeexpires>", "<showlabel>False</showlabel>",
                                       "<alertsound></alertsound>"});

// The enclosing section writes the style's tags, indented by 13 blanks; the style writes only its
// field lines. That is why the element name is a parameter here and not part of kFreshStyle.
std::string FreshStyleIn(const std::string& name) {
  return "             <" + name + ">\r\n" + kFreshStyle + "             </" + name + ">\r\n";
}

// Builds a section that has the shared fields followed directly by styles. The styles must be
// passed in the order they are written, since the result is compared character by character. A
// LastUpdated of zero appears as 12:00:00 AM, without a date.
std::string FreshArea(const std::string& element, std::initializer_list<std::string> styles) {
  std::string out = Lines({"        <" + element + " checked=\"False\">", "             <url></url>",
                           "             <lastupdated>12:00:00 AM</lastupdated>",
                           "             <downloadinterval>5</downloadinterval>"});
  for (const std::string& style : styles) out += FreshStyleIn(style);
  return out + "        </" + element + ">\r\n";
}

// Serves both the storm attributes and the metars section, which write a fresh filter with the
// same indentation. Empty lists still get their opening and closing tags.
std::string FreshFilter() {
  return Lines({"             <filter action=\"0\">", "                 <country></country>",
                "                 <regioncollection>", "                 </regioncollection>",
                "                 <statecollection>", "                 </statecollection>",
                "                 <stationcollection>", "                 </stationcollection>",
                "             </filter>"});
}

// Calls ToXML on a style that belongs to no section, so only the style's own lines can appear in
// the result.
TEST(STConfigTextTest, FreshStyleIsThirteenUnindentedFieldLines) {
  StormElementConfig style;
  style.ElementType = StormElement::HighRisk;  // never written
  EXPECT_EQ(style.ToXML(), kFreshStyle);

  // Colours are signed, so -1 must be written as it is and not as a large positive number. The
  // sound name holds the three characters that must be escaped in element text.
  style.Color = -1;
  style.AlertSound = "a&b<c>.wav";
  const std::string text = style.ToXML();
  // The line break at the start of the search text proves that the colour line has no indentation.
  EXPECT_NE(text.find("\r\n<color>-1</color>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<alertsound>a&amp;b&lt;c&gt;.wav</alertsound>\r\n"), std::string::npos);
}

// Fixes the order of the six sections and each blank in front of a tag. Storm attributes cannot
// come from FreshArea, because a filter and the centroid stand between the shared fields and the
// three styles. The three colour scales are indented by 12 blanks where their neighbours have 13,
// and the comparison holds them to that.
TEST(STConfigTextTest, FreshSTConfigFrame) {
  const std::string expected =
      "    <stconfig>\r\n" + FreshArea("warnings", {"tornado", "severe", "flashflood"}) +
      FreshArea("watches", {"tornado", "severe", "flashflood"}) +
      Lines({"        <stormattributes checked=\"False\">", "             <url></url>",
             "             <lastupdated>12:00:00 AM</lastupdated>", "             <downloadinterval>5</downloadinterval>"}) +
      FreshFilter() +
      Lines({"             <centroid>", "                 <showcellid>False</showcellid>",
             "                 <showcentroid>False</showcentroid>", "                 <showtrack>False</showtrack>",
             "                 <color>0</color>", "                 <linewidth>0</linewidth>",
             "                 <blink>False</blink>", "                 <blinkrate>0</blinkrate>",
             "                 <alertsound></alertsound>", "             </centroid>"}) +
      FreshStyleIn("tvs") + FreshStyleIn("meso") + FreshStyleIn("hail") + "        </stormattributes>\r\n" +
      FreshArea("mesoscalediscussions", {"tornadowatch", "severewatch", "severepotential", "heavyrain", "heavysnow",
                                         "freezingrain", "mixedprecip", "other"}) +
      FreshArea("convectiveoutlooks", {"high", "moderate", "slight", "general"}) +
      Lines({"        <metars checked=\"False\">", "             <url></url>",
             "             <lastupdated>12:00:00 AM</lastupdated>", "             <downloadinterval>5</downloadinterval>",
             "             <alertsound></alertsound>", "             <showlabel>False</showlabel>",
             "             <showsky>False</showsky>", "             <showtemp>False</showtemp>",
             "             <showdew>False</showdew>", "             <showpressure>False</showpressure>",
             "             <showpressurerise>False</showpressurerise>", "             <showweather>False</showweather>",
             "             <showwind>False</showwind>"}) +
      FreshFilter() +
      Lines({"            <windcolor>", "            </windcolor>", "            <tempcolor>", "            </tempcolor>",
             "            <dewcolor>", "            </dewcolor>", "        </metars>", "    </stconfig>"});
  EXPECT_EQ(STConfig().ToXML(), expected);
}

// The values run downwards, 25, 10, -20, so a writer that sorted them upwards would fail the
// search below.
TEST(STConfigTextTest, ScalesAndFiltersAreWrittenInListOrder) {
  METARConfig o;
  // Only the first item names std::pair: that fixes the element type of the braced list, and the
  // remaining pairs convert to it.
  for (auto [value, color] : {std::pair{25, 255}, {10, 65280}, {-20, 16711680}}) {
    auto step = std::make_shared<ColorLevel>();
    step->Value = static_cast<std::int16_t>(value);
    step->Color = color;
    o.WindColorCollection->Add(step);
  }
  o.DownloadFilter->Action = FilterAction::Include;
  o.DownloadFilter->RegionCollection->Add(std::make_shared<std::string>("south & east"));
  const std::string text = o.ToXML();
  // A step is written with its value and colour only. Its LevelType is missing from the text, so a
  // load has to derive it from the scale the step stands in.
  EXPECT_NE(text.find(Lines({"            <windcolor>", "                <colorlevel value=\"25\" color=\"255\" />",
                             "                <colorlevel value=\"10\" color=\"65280\" />",
                             "                <colorlevel value=\"-20\" color=\"16711680\" />",
                             "            </windcolor>"})),
            std::string::npos);
  // Include is written as its number, 1. The ampersand in the region has to come out escaped, as
  // in any other element text.
  EXPECT_NE(text.find(Lines({"             <filter action=\"1\">", "                 <country></country>",
                             "                 <regioncollection>",
                             "                     <region>south &amp; east</region>",
                             "                 </regioncollection>"})),
            std::string::npos);
}

// Writing does not skip an object that is null: it raises ObjectNotSet, whether the gap is a whole
// section or a list deep inside a filter.
TEST(STConfigTextTest, UnsetObjectsFailToXMLWith91) {
  // Each row clears one pointer at a different depth, from a section down to a filter's list,
  // because each level is reached through its own pointer.
  const std::vector<std::pair<const char*, std::function<void(STConfig&)>>> unset = {
      {"section", [](STConfig& s) { s.WatchConfig = nullptr; }},
      {"style", [](STConfig& s) { s.OutlookConfig->SlightRisk = nullptr; }},
      {"centroid", [](STConfig& s) { s.StormAttributesConfig->CentroidConfig = nullptr; }},
      {"filter", [](STConfig& s) { s.StormAttributesConfig->ViewFilter = nullptr; }},
      {"filter list", [](STConfig& s) { s.METARConfig->DownloadFilter->StateCollection = nullptr; }},
      {"scale", [](STConfig& s) { s.METARConfig->DewColorCollection = nullptr; }},
  };
  for (const auto& [what, spoil] : unset) {
    // A new STConfig for each row keeps the gap of an earlier row from causing the error of a
    // later one.
    STConfig s;
    spoil(s);
    try {
      (void)s.ToXML();
      // Reached only when ToXML returns normally. An exception of another type is not caught here
      // and fails the test through gtest.
      ADD_FAILURE() << what << ": no error";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), Platform::ObjectNotSet) << what;
    }
  }
}

// Each kind of style takes back only the fields it uses. Mask letters follow the written
// field order: icon, color, transparency, borderwidth, blink, blinkrate, showicon,
// showdirection, showspeed, showeffectivetime, showtimeexpires, showlabel, alertsound;
// R = read back, - = keeps the value it held before the load.
TEST(STConfigStyleMaskTest, EachKindReadsBackOnlyItsFields) {
  // Warnings leave out only showeffectivetime, the tenth letter.
  constexpr const char* kWarning = "RRRRRRRRR-RRR";
  // Watches swap the two times: showeffectivetime is read and showtimeexpires is not. They also
  // ignore showicon, showdirection and showspeed.
  constexpr const char* kWatch = "RRRRRR---R-RR";
  // Discussions and outlooks follow the watch mask except that the icon is not read back either.
  constexpr const char* kArea = "-RRRRR---R-RR";
  // Storm cell styles read only icon, blink, blinkrate, showicon and alertsound.
  constexpr const char* kCell = "R---RRR-----R";
  using Pick = std::function<std::shared_ptr<StormElementConfig>&(STConfig&)>;
  // Each function returns a reference to the pointer inside the section. The "-> auto&" is needed
  // for that: without it the lambda would return a copy, and the reference that Pick hands out
  // would refer to a temporary. A row's index becomes k, the number that makes its values unique.
  const std::vector<std::tuple<std::string, Pick, const char*>> styles = {
      {"warnings/tornado", [](STConfig& s) -> auto& { return s.WarningConfig->Tornado; }, kWarning},
      {"warnings/severe", [](STConfig& s) -> auto& { return s.WarningConfig->Severe; }, kWarning},
      {"warnings/flashflood", [](STConfig& s) -> auto& { return s.WarningConfig->FlashFlood; }, kWarning},
      {"watches/tornado", [](STConfig& s) -> auto& { return s.WatchConfig->Tornado; }, kWatch},
      {"watches/severe", [](STConfig& s) -> auto& { return s.WatchConfig->Severe; }, kWatch},
      {"watches/flashflood", [](STConfig& s) -> auto& { return s.WatchConfig->FlashFlood; }, kWatch},
      {"md/tornadowatch", [](STConfig& s) -> auto& { return s.MDConfig->TornadoWatch; }, kArea},
      {"md/severewatch", [](STConfig& s) -> auto& { return s.MDConfig->SevereWatch; }, kArea},
      {"md/severepotential", [](STConfig& s) -> auto& { return s.MDConfig->SeverePotential; }, kArea},
      {"md/heavyrain", [](STConfig& s) -> auto& { return s.MDConfig->HeavyRain; }, kArea},
      {"md/heavysnow", [](STConfig& s) -> auto& { return s.MDConfig->HeavySnow; }, kArea},
      {"md/freezingrain", [](STConfig& s) -> auto& { return s.MDConfig->FreezingRain; }, kArea},
      {"md/mixedprecip", [](STConfig& s) -> auto& { return s.MDConfig->MixedPrecip; }, kArea},
      {"md/other", [](STConfig& s) -> auto& { return s.MDConfig->Other; }, kArea},
      {"outlooks/general", [](STConfig& s) -> auto& { return s.OutlookConfig->GeneralRisk; }, kArea},
      {"outlooks/slight", [](STConfig& s) -> auto& { return s.OutlookConfig->SlightRisk; }, kArea},
      {"outlooks/moderate", [](STConfig& s) -> auto& { return s.OutlookConfig->ModerateRisk; }, kArea},
      {"outlooks/high", [](STConfig& s) -> auto& { return s.OutlookConfig->HighRisk; }, kArea},
      {"cells/tvs", [](STConfig& s) -> auto& { return s.StormAttributesConfig->TVSConfig; }, kCell},
      {"cells/meso", [](STConfig& s) -> auto& { return s.StormAttributesConfig->MesoConfig; }, kCell},
      {"cells/hail", [](STConfig& s) -> auto& { return s.StormAttributesConfig->HailConfig; }, kCell},
  };
  // Every field, with a value unique to the style (k) and to the field, and the default that
  // a fresh style holds.
  struct Field {
    const char* name;
    // The switches ignore k, because true is the only value that differs from their default. They
    // show whether a field was read, but not from which style.
    std::function<void(StormElementConfig&, int k)> set;
    std::function<bool(const StormElementConfig&, int k)> isSet;
    // Tells a skipped field from one that was read, so each value given by set has to differ from
    // the default.
    std::function<bool(const StormElementConfig&)> isDefault;
  };
  // With 21 styles k runs from 0 to 20, so the number ranges cannot meet. For k = 3 the icon is
  // 103, the transparency 203, the border width 303, the blink rate 403, the colour 16777212 and
  // the sound /snd/3.wav. A value that lands in the wrong field or style is therefore noticed.
  const std::vector<Field> fields = {
      {"icon", [](auto& s, int k) { s.Icon = static_cast<std::int16_t>(100 + k); },
       [](auto& s, int k) { return s.Icon == 100 + k; }, [](auto& s) { return s.Icon == 0; }},
      {"color", [](auto& s, int k) { s.Color = 16777215 - k; }, [](auto& s, int k) { return s.Color == 16777215 - k; },
       [](auto& s) { return s.Color == 0; }},
      {"transparency", [](auto& s, int k) { s.Transparency = static_cast<std::int16_t>(200 + k); },
       [](auto& s, int k) { return s.Transparency == 200 + k; }, [](auto& s) { return s.Transparency == 0; }},
      {"borderwidth", [](auto& s, int k) { s.BorderWidth = static_cast<std::int16_t>(300 + k); },
       [](auto& s, int k) { return s.BorderWidth == 300 + k; }, [](auto& s) { return s.BorderWidth == 0; }},
      {"blink", [](auto& s, int) { s.Blink = true; }, [](auto& s, int) { return s.Blink; },
       [](auto& s) { return !s.Blink; }},
      {"blinkrate", [](auto& s, int k) { s.BlinkRate = static_cast<std::int16_t>(400 + k); },
       [](auto& s, int k) { return s.BlinkRate == 400 + k; }, [](auto& s) { return s.BlinkRate == 0; }},
      {"showicon", [](auto& s, int) { s.ShowIcon = true; }, [](auto& s, int) { return s.ShowIcon; },
       [](auto& s) { return !s.ShowIcon; }},
      {"showdirection", [](auto& s, int) { s.ShowDirection = true; }, [](auto& s, int) { return s.ShowDirection; },
       [](auto& s) { return !s.ShowDirection; }},
      {"showspeed", [](auto& s, int) { s.ShowSpeed = true; }, [](auto& s, int) { return s.ShowSpeed; },
       [](auto& s) { return !s.ShowSpeed; }},
      {"showeffectivetime", [](auto& s, int) { s.ShowEffectiveTime = true; },
       [](auto& s, int) { return s.ShowEffectiveTime; }, [](auto& s) { return !s.ShowEffectiveTime; }},
      {"showtimeexpires", [](auto& s, int) { s.ShowTimeExpires = true; },
       [](auto& s, int) { return s.ShowTimeExpires; }, [](auto& s) { return !s.ShowTimeExpires; }},
      {"showlabel", [](auto& s, int) { s.ShowLabel = true; }, [](auto& s, int) { return s.ShowLabel; },
       [](auto& s) { return !s.ShowLabel; }},
      {"alertsound", [](auto& s, int k) { s.AlertSound = "/snd/" + std::to_string(k) + ".wav"; },
       [](auto& s, int k) { return s.AlertSound == "/snd/" + std::to_string(k) + ".wav"; },
       [](auto& s) { return s.AlertSound.empty(); }},
  };
  // The check loop uses the same index for a field and its mask letter, so this list needs one
  // entry per letter, in the same order. The assertion stops the test before a longer list could
  // index past the end of a mask.
  ASSERT_EQ(fields.size(), 13u);

  TempFolder folder;
  const std::string file = folder.File("app.config");
  ConfigurationManager saved;
  // Sets all thirteen fields on each style, including those its mask marks with "-". They reach
  // the file too, so a default found after the load means the loader ignored a value that was
  // there.
  for (size_t k = 0; k < styles.size(); ++k) {
    StormElementConfig& style = *std::get<1>(styles[k])(*saved.STConfig);
    for (const Field& f : fields) f.set(style, static_cast<int>(k));
  }
  EXPECT_TRUE(saved.Save(file));
  // A new manager holds defaults, which is what the "-" letters are checked against.
  ConfigurationManager loaded;
  loaded.Load(file);

  for (size_t k = 0; k < styles.size(); ++k) {
    const auto& [name, pick, mask] = styles[k];
    const StormElementConfig& style = *pick(*loaded.STConfig);
    // The element type is not part of the text, so a loaded style keeps Unknown and cannot be
    // identified by it.
    EXPECT_EQ(style.ElementType, StormElement::Unknown) << name;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (mask[i] == 'R')
        EXPECT_TRUE(fields[i].isSet(style, static_cast<int>(k))) << name << " " << fields[i].name << " not read back";
      else
        EXPECT_TRUE(fields[i].isDefault(style)) << name << " " << fields[i].name << " should keep its default";
    }
  }
}

// Gives each test its own folder and file path, since gtest builds a new fixture object for each
// test. Holds the two helpers that write a model file and turn a failed load into a number.
class STConfigFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Must stay below folder: members are initialised in the order of declaration, and this path is
  // made from the folder.
  std::string file = folder.File("app.config");

  // A file saved from model 2, spoiled by `spoil`.
  void WriteModel2(const std::function<std::string(const std::string&)>& spoil = {}) {
    ConfigurationManager m;
    Populate(m, 2);
    std::filesystem::remove(file);  // a file this manager never read is not written over
    EXPECT_TRUE(m.Save(file));
    // An empty function tests as false, so a call without an argument leaves the file as it was
    // saved.
    if (spoil) WriteText(file, spoil(ReadText(file)));
  }
  // Returns 0 when the load succeeds, otherwise the number of the Platform::Error. The manager is
  // passed by reference so that the caller can inspect what a failed load left in it.
  static int LoadError(ConfigurationManager& m, const std::string& path) {
    try {
      m.Load(path);
    } catch (const Platform::Error& e) {
      return e.Number();
    }
    return 0;
  }
};

// Loading appends to the lists and does not clear them. Code that loads twice into one manager
// gets each entry twice, while a new manager gets the file's lists unchanged.
TEST_F(STConfigFileTest, ListsKeepOrderAndDuplicatesAndASecondLoadDoublesThem) {
  WriteModel2();
  ConfigurationManager m;
  m.Load(file);
  // The bar after each item makes both the order and the count visible in a single comparison.
  const auto texts = [](const StringCollection& list) {
    std::string out;
    for (const auto& item : list) out += *item + "|";
    return out;
  };
  // Prints a step as value:color:type, so 27:255:0 is the value 27 in colour 255 with level type
  // 0.
  const auto steps = [](const ColorLevelCollection& scale) {
    std::string out;
    for (const auto& s : scale)
      out += std::to_string(s->Value) + ":" + std::to_string(s->Color) + ":" +
             std::to_string(static_cast<int>(s->LevelType)) + "|";
    return out;
  };
  // These references are taken once and used again after the second load, which relies on Load
  // filling the existing objects and not putting new ones in their place.
  const auto& sa = *m.STConfig->StormAttributesConfig;
  const auto& obs = *m.STConfig->METARConfig;
  EXPECT_EQ(texts(*sa.ViewFilter->RegionCollection), "northcentral2|southeast2|northcentral2|");
  // The last number comes from the scale itself: 0 for wind, 1 for temperature, 2 for dew point.
  // The step 10:65280 stands twice in the file and is kept twice.
  EXPECT_EQ(steps(*obs.WindColorCollection), "27:255:0|10:65280:0|10:65280:0|");
  EXPECT_EQ(steps(*obs.TempColorCollection), "-22:16711680:1|");
  EXPECT_EQ(steps(*obs.DewColorCollection), "62:65535:2|");

  // The same manager again: the three regions become six, and the lists of one entry become two.
  m.Load(file);
  EXPECT_EQ(texts(*sa.ViewFilter->RegionCollection),
            "northcentral2|southeast2|northcentral2|northcentral2|southeast2|northcentral2|");
  EXPECT_EQ(texts(*sa.ViewFilter->StateCollection), "OK|OK|");
  EXPECT_EQ(texts(*sa.ViewFilter->StationCollection), "KTLX2|KTLX2|");
  EXPECT_EQ(texts(*obs.DownloadFilter->StateCollection), "TX2|TX2|");
  EXPECT_EQ(steps(*obs.WindColorCollection), "27:255:0|10:65280:0|10:65280:0|27:255:0|10:65280:0|10:65280:0|");
  EXPECT_EQ(steps(*obs.DewColorCollection), "62:65535:2|62:65535:2|");
}

// Items are taken by their place inside a list, whatever their element name, and a filter action
// is kept even when it is outside the values used elsewhere.
TEST_F(STConfigFileTest, ListChildrenOfAnyNameCountAndOddValuesAreKept) {
  WriteModel2([](const std::string& t) {
    // One state becomes two children, neither of them named state. Both must arrive, which gives a
    // count of 2.
    std::string out = ReplaceFirst(t, "<state>OK</state>", "<region>OK</region><other>Kansas</other>");
    out = ReplaceFirst(out, "<colorlevel value=\"-22\"", "<step value=\"-22\"");
    // Starts at the storm attributes tag so that the change reaches that section's filter and not
    // another one written earlier.
    return ReplaceAfter(out, "<stormattributes", "<filter action=\"2\">", "<filter action=\"7\">");
  });
  ConfigurationManager m;
  m.Load(file);
  const auto& states = *m.STConfig->StormAttributesConfig->ViewFilter->StateCollection;
  ASSERT_EQ(states.Count(), 2);
  // Item counts from 1, so with two entries Item(2) is the last.
  EXPECT_EQ(*states.Item(2), "Kansas");
  EXPECT_EQ(static_cast<int>(m.STConfig->StormAttributesConfig->ViewFilter->Action), 7);
  EXPECT_EQ(m.STConfig->METARConfig->TempColorCollection->Count(), 1);
}

// Outlook styles are found by name, so their order does not matter. Of two elements with the same
// name the first one counts, and an unknown element is passed over.
TEST_F(STConfigFileTest, OutlookStylesReadTheSameInAnyOrderAndTheFirstOfANameWins) {
  ConfigurationManager saved;
  saved.STConfig->OutlookConfig->HighRisk->Color = 16711935;
  saved.STConfig->OutlookConfig->GeneralRisk->Color = 9498256;
  EXPECT_TRUE(saved.Save(file));
  std::string text = ReadText(file);
  // Move the high-risk style behind a second, later "high" element and a stranger.
  const size_t start = text.find("<high>"), end = text.find("</high>") + 7;
  // The 7 added to the end position is the length of "</high>", so the cut text includes both tags
  // and can be inserted elsewhere as a whole.
  const std::string high = text.substr(start, end - start);
  text.erase(start, end - start);
  std::string other = high;
  other = ReplaceFirst(other, "<color>16711935</color>", "<color>1</color>");
  // The section now ends with high in colour 16711935, high in colour 1, and an unknown element. A
  // reader that let the last match win would return 1.
  text = ReplaceFirst(text, "</convectiveoutlooks>", high + other + "<extreme/></convectiveoutlooks>");
  WriteText(file, text);

  ConfigurationManager loaded;
  loaded.Load(file);
  EXPECT_EQ(loaded.STConfig->OutlookConfig->HighRisk->Color, 16711935);
  EXPECT_EQ(loaded.STConfig->OutlookConfig->GeneralRisk->Color, 9498256);
}

TEST_F(STConfigFileTest, StyleFieldsReadInAnyOrderAndColoursTakeTheWholeLongRange) {
  ConfigurationManager saved;
  auto& tornado = *saved.STConfig->WarningConfig->Tornado;
  tornado.Color = -1;
  tornado.Icon = 7;
  tornado.AlertSound = "a&b.wav";
  saved.STConfig->WarningConfig->Severe->Color = 16777215;
  EXPECT_TRUE(saved.Save(file));
  // Reverse the tornado style's fields, put a stranger among them and give the severe style
  // a colour beyond 16 bits.
  std::string text = ReadText(file);
  // The 9 is the length of "<tornado>", so start is the first character inside the element.
  // Watches have a tornado style as well, but warnings are written first, so find meets the right
  // one.
  const size_t start = text.find("<tornado>") + 9, end = text.find("</tornado>");
  // The bare field lines have no common parent, and an XML document needs exactly one root, hence
  // the temporary <t> around them.
  const auto style = Platform::XmlDocument::Parse("<t>" + text.substr(start, end - start) + "</t>");
  const auto fields = style.Root().ChildElements();
  std::string reversed = "<unknown>9</unknown>";
  // Text gives the value without escapes, so a&b.wav has to be escaped again before it goes back
  // into the file.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    reversed += "<" + it->Name() + ">" + Platform::XmlEscapeText(it->Text()) + "</" + it->Name() + ">";
  text = text.substr(0, start) + reversed + text.substr(end);
  // 32768 is one more than a signed 16-bit number can hold. Icons and intervals fail on it, but a
  // colour must accept it.
  text = ReplaceFirst(text, "<color>16777215</color>", "<color>32768</color>");
  WriteText(file, text);

  ConfigurationManager loaded;
  loaded.Load(file);
  // The whole text can be compared because showeffectivetime, the one field a warning does not
  // read back, still has its default on both sides.
  EXPECT_EQ(loaded.STConfig->WarningConfig->Tornado->ToXML(), tornado.ToXML());
  EXPECT_EQ(loaded.STConfig->WarningConfig->Severe->Color, 32768);
}

// The placeholder is resolved while loading, in whatever case it is written, and only in sound
// paths.
TEST_F(STConfigFileTest, SoundPathsResolveThePlaceholderInAnyCase) {
  ConfigurationManager saved;
  saved.STConfig->WarningConfig->Tornado->AlertSound = "{APP_PATH}\\sounds\\tornado.wav";
  saved.STConfig->StormAttributesConfig->CentroidConfig->AlertSound = "{App_Path}/cell.wav";
  saved.STConfig->StormAttributesConfig->HailConfig->AlertSound = "{app_path}/hail.wav";
  saved.STConfig->METARConfig->AlertSound = "{app_path}/obs.wav";
  saved.STConfig->WarningConfig->URL = "{app_path}/feed?a=1&b=2";  // addresses are not paths
  EXPECT_TRUE(saved.Save(file));

  ConfigurationManager client;
  // Must be set before Load, because the loaded paths are built from it at that moment.
  client.AppConfig->AppPath = "/opt/nbr";
  client.Load(file);
  const auto& st = *client.STConfig;
  // Only the placeholder is replaced. The backslashes stay, even behind a folder written with
  // forward slashes.
  EXPECT_EQ(st.WarningConfig->Tornado->AlertSound, "/opt/nbr\\sounds\\tornado.wav");
  EXPECT_EQ(st.StormAttributesConfig->CentroidConfig->AlertSound, "/opt/nbr/cell.wav");
  EXPECT_EQ(st.StormAttributesConfig->HailConfig->AlertSound, "/opt/nbr/hail.wav");
  EXPECT_EQ(st.METARConfig->AlertSound, "/opt/nbr/obs.wav");
  EXPECT_EQ(st.WarningConfig->URL, "{app_path}/feed?a=1&b=2");

  ConfigurationManager engine;  // no program folder
  // With an empty AppPath the placeholder is replaced by nothing, which leaves the rest of the
  // path.
  engine.Load(file);
  EXPECT_EQ(engine.STConfig->WarningConfig->Tornado->AlertSound, "\\sounds\\tornado.wav");
}

// Dates travel as text with whole seconds and must come back as exactly the same number, with or
// without a time of day.
TEST_F(STConfigFileTest, UpdateTimesRoundTripThroughTheirText) {
  ConfigurationManager saved;
  saved.STConfig->WatchConfig->LastUpdated = Platform::MakeDate(2026, 5, 20, 20, 1, 30);
  saved.STConfig->MDConfig->LastUpdated = Platform::MakeDate(2026, 5, 21);
  saved.STConfig->MDConfig->Transparency = 50;  // held in memory only
  EXPECT_TRUE(saved.Save(file));
  // The afternoon hour 20 is written as 8 with PM, so a reader that dropped the suffix would be
  // twelve hours off.
  EXPECT_NE(ReadText(file).find("5/20/2026 8:01:30 PM"), std::string::npos);
  ConfigurationManager loaded;
  loaded.Load(file);
  EXPECT_EQ(loaded.STConfig->WatchConfig->LastUpdated, Platform::MakeDate(2026, 5, 20, 20, 1, 30));
  EXPECT_EQ(loaded.STConfig->MDConfig->LastUpdated, Platform::MakeDate(2026, 5, 21));
  EXPECT_EQ(loaded.STConfig->MDConfig->Transparency, 0);
  // A date that was never set is 0.0, and it survives the trip through 12:00:00 AM.
  EXPECT_EQ(loaded.STConfig->WarningConfig->LastUpdated, 0.0);
}

// Bad storm-tracking content: each row spoils one thing in a file saved from model 2 and
// loads it into a manager holding model 1.
TEST_F(STConfigFileTest, BadContentFailsWithItsNumberAndKeepsWhatWasReadBefore) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> spoil;
    int error;
    // A field equal to file was read before the error; one equal to before was not reached. The
    // argument named file is an unspoiled model 2, not the text that was loaded.
    std::function<void(const STConfig& got, const STConfig& before, const STConfig& file)> check;
  };
  const Case cases[] = {
      {"filter without action",
       [](const std::string& t) { return ReplaceAfter(t, "<stormattributes", "<filter action=\"2\">", "<filter>"); },
       Platform::InvalidUseOfNull,
       [](const STConfig& got, const STConfig& before, const STConfig& file) {
         // URL, update time and interval are read before the filter, so they already have the new
         // values. The missing action attribute then stops the load ahead of the country and the
         // lists.
         const auto &g = *got.StormAttributesConfig, &f = *file.StormAttributesConfig;
         EXPECT_EQ(g.URL, f.URL);
         EXPECT_EQ(g.LastUpdated, f.LastUpdated);
         EXPECT_EQ(g.DownloadInterval, f.DownloadInterval);
         EXPECT_EQ(g.ViewFilter->Country, before.StormAttributesConfig->ViewFilter->Country);
         EXPECT_EQ(g.ViewFilter->RegionCollection->Count(), 3);  // only the earlier items
         EXPECT_EQ(got.METARConfig->ToXML(), before.METARConfig->ToXML());
       }},
      {"warnings without flashflood",
       [](const std::string& t) { return RemoveElement(t, "flashflood"); }, Platform::ObjectNotSet,
       [](const STConfig& got, const STConfig& before, const STConfig& file) {
         // The styles are read one after another, so the two before the missing one are already
         // replaced. The watches section comes later and is untouched.
         EXPECT_EQ(got.WarningConfig->Tornado->ToXML(), file.WarningConfig->Tornado->ToXML());
         EXPECT_EQ(got.WarningConfig->Severe->ToXML(), file.WarningConfig->Severe->ToXML());
         EXPECT_EQ(got.WarningConfig->FlashFlood->ToXML(), before.WarningConfig->FlashFlood->ToXML());
         EXPECT_EQ(got.WatchConfig->URL, before.WatchConfig->URL);
       }},
      {"watch interval beyond 16 bits",
       [](const std::string& t) {
         return ReplaceAfter(t, "<watches", "<downloadinterval>13<", "<downloadinterval>32768<");
       },
       Platform::Overflow,
       [](const STConfig& got, const STConfig& before, const STConfig& file) {
         EXPECT_EQ(got.WatchConfig->Checked, file.WatchConfig->Checked);
         EXPECT_EQ(got.WatchConfig->URL, file.WatchConfig->URL);
         // The update time stands before the interval in the file, yet it keeps its old value: the
         // interval is read first. The order of reading is not the order of writing, and this
         // check depends on that.
         EXPECT_EQ(got.WatchConfig->LastUpdated, before.WatchConfig->LastUpdated);
         EXPECT_EQ(got.WatchConfig->Tornado->ToXML(), before.WatchConfig->Tornado->ToXML());
         EXPECT_EQ(got.MDConfig->URL, before.MDConfig->URL);
       }},
      {"icon beyond 16 bits",
       [](const std::string& t) { return ReplaceFirst(t, "<icon>201</icon>", "<icon>32768</icon>"); },
       Platform::Overflow,
       [](const STConfig& got, const STConfig& before, const STConfig& file) {
         EXPECT_EQ(got.WarningConfig->Checked, file.WarningConfig->Checked);
         // The conversion fails before anything is assigned, so the icon keeps model 1's number
         // and is not cut to 16 bits.
         EXPECT_EQ(got.WarningConfig->Tornado->Icon, before.WarningConfig->Tornado->Icon);
       }},
      {"colour level without colour",
       [](const std::string& t) { return ReplaceFirst(t, "value=\"10\" color=\"65280\" />", "value=\"10\" />"); },
       Platform::InvalidUseOfNull,
       [](const STConfig& got, const STConfig& before, const STConfig&) {
         ASSERT_EQ(got.METARConfig->WindColorCollection->Count(), 4);  // model 1's three and the first of the file's
         // The file's steps are 27, 10, 10, and the first 10 has lost its colour. Only 27 was
         // added before the error, as the fourth entry.
         EXPECT_EQ(got.METARConfig->WindColorCollection->Item(4)->Value, 27);
         EXPECT_EQ(got.METARConfig->TempColorCollection->Count(), before.METARConfig->TempColorCollection->Count());
       }},
      {"comment among the regions",
       [](const std::string& t) { return ReplaceFirst(t, "<region>southeast2</region>", "<!-- no --><region>southeast2</region>"); },
       Platform::TypeMismatch,
       [](const STConfig& got, const STConfig&, const STConfig&) {
         // A comment is a child node of the list as well and is not skipped. Three regions of
         // model 1 plus the one in front of the comment make 4.
         EXPECT_EQ(got.StormAttributesConfig->ViewFilter->RegionCollection->Count(), 4);
       }},
      {"word in a switch",
       [](const std::string& t) { return ReplaceFirst(t, "<showsky>True</showsky>", "<showsky>Yes</showsky>"); },
       Platform::TypeMismatch,
       [](const STConfig& got, const STConfig& before, const STConfig& file) {
         EXPECT_EQ(got.METARConfig->ShowLabel, file.METARConfig->ShowLabel);
         EXPECT_EQ(got.METARConfig->DownloadInterval, file.METARConfig->DownloadInterval);
         // Here too reading and writing order differ: the sound is written before showlabel, but
         // it is read after the switch that fails.
         EXPECT_EQ(got.METARConfig->AlertSound, before.METARConfig->AlertSound);
       }},
      {"no metars section",
       [](const std::string& t) { return RemoveElement(t, "metars"); }, Platform::ObjectNotSet,
       [](const STConfig& got, const STConfig&, const STConfig& file) {
         // Metars are read last, so the earlier sections are complete; hail, the last storm cell
         // style written, stands for them.
         EXPECT_EQ(got.StormAttributesConfig->HailConfig->ToXML(), file.StormAttributesConfig->HailConfig->ToXML());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteModel2(c.spoil);
    // Three managers are needed because the spoiled load changes got: the other two keep the old
    // and the complete new state for comparison.
    ConfigurationManager before, fromFile, got;
    Populate(before, 1);
    Populate(fromFile, 2);
    // Starts from model 1 and not from defaults, so that a field the load did not reach can be
    // told from one that was reset.
    Populate(got, 1);
    EXPECT_EQ(LoadError(got, file), c.error);
    c.check(*got.STConfig, *before.STConfig, *fromFile.STConfig);
    // The sections before stconfig were read in full.
    EXPECT_EQ(got.LayerConfig->Filepath, fromFile.LayerConfig->Filepath);
  }
}

// Sections hold shared pointers, so putting one style in two places makes one style with two
// owners.
TEST_F(STConfigFileTest, StylesAndSectionsAreSharedNotCopied) {
  ConfigurationManager m;
  auto style = std::make_shared<StormElementConfig>();
  m.STConfig->WarningConfig->Tornado = style;
  m.STConfig->WatchConfig->Tornado = style;
  // Changed after both assignments, so the watch can only show 255 if it refers to the same
  // object.
  style->Color = 255;
  EXPECT_EQ(m.STConfig->WatchConfig->Tornado->Color, 255);

  auto filter = m.STConfig->METARConfig->DownloadFilter;
  // Replaces only the section's pointer. The old filter stays alive through the local variable,
  // and changes to it no longer reach the section.
  m.STConfig->METARConfig->DownloadFilter = std::make_shared<Filter>();
  filter->Country = "kept";  // the old filter lives on with its holder
  EXPECT_EQ(m.STConfig->METARConfig->DownloadFilter->Country, "");
}

}  // namespace
