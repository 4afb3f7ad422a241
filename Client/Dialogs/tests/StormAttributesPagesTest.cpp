// The storm-cell pages: product, region filter, centroid and path options, detections.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <fstream>

#include "DialogsTest.h"
#include "FilterTree.h"
#include "StylePickers.h"
#include "TestSupport.h"

namespace NBRClient::Testing {
namespace {

// Drives the storm-cell pages of ConfigForm through their named controls and checks what ends up
// stored. A test seeds the configuration, opens the form, which fills its controls from it,
// changes some controls, calls Apply and reads the stored objects again. Seeding has to come
// before Open, because the controls are filled while the form is being made. The path options
// differ from the rest in that they live in the settings store and not in the configuration.
// Append adds to whatever a collection already holds.
void Append(NBRConfig::StringCollection& list, std::initializer_list<const char*> items) {
  for (const char* item : items) list.Add(std::make_shared<std::string>(item));
}

class StormAttributesPagesTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // Has to be set before Open, since the form reads its region tree from this file. Two tests
    // below put a missing and a broken file in its place.
    config->AppConfig->FilterFile = (std::filesystem::path(NBR_TEST_DATA) / "filter.xml").string();
  }
  // Each call builds a new form on the same configuration, so a later form shows what an earlier
  // Apply stored. The caller owns the form, and its controls die with it.
  std::unique_ptr<ConfigForm> Open() { return std::make_unique<ConfigForm>(MakeHost()); }
  NBRConfig::StormAttributesConfig& SA() { return *config->STConfig->StormAttributesConfig; }
  // Follows the ViewFilter pointer anew on each call, so a check after Apply sees the current
  // filter even if the object was exchanged. Keep calling it rather than holding the reference
  // across an Apply.
  NBRConfig::Filter& Stored() { return *SA().ViewFilter; }
  // Collects the keys of the fully ticked nodes; a partly ticked node does not count. The order is
  // that of the tree's Nodes() and not that of the stored lists, so the expected vectors below
  // must follow the tree.
  static std::vector<std::string> Ticked(const ConfigForm& form) {
    std::vector<std::string> ticked;
    for (const QTreeWidgetItem* node : Control<FilterTree>(form, "STSAFilterTree")->Nodes())
      if (node->checkState(0) == Qt::Checked) ticked.push_back(FilterTree::Key(node));
    return ticked;
  }
  static void Tick(const ConfigForm& form, const char* key, bool on = true) {
    Control<FilterTree>(form, "STSAFilterTree")->Node(key)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
  // "absent" is the fallback for a value that was never written, which lets a test tell that case
  // from a stored "0".
  std::string Path(const char* value) { return settings->Get("Nimbrel 2.5", "StormTracking", value, "absent"); }
};

TEST_F(StormAttributesPagesTest, AnExcludeFilterOpensWithItsStatesTicked) {
  Stored().Action = NBRConfig::FilterAction::Exclude;
  Append(*Stored().StateCollection, {"ks", "ny"});
  auto form = Open();
  EXPECT_TRUE(Control<QCheckBox>(*form, "STSAFilterCheck")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(*form, "STSAFilterExcludeOption")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(*form, "STSAFilterIncludeOption")->isChecked());
  // The exact list also shows that ticked states do not tick the country or a region along with
  // them.
  EXPECT_EQ(Ticked(*form), (std::vector<std::string>{"ks", "ny"}));
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Stored().Action, NBRConfig::FilterAction::Exclude);
  EXPECT_EQ(Texts(*Stored().StateCollection), (std::vector<std::string>{"ks", "ny"}));
}

TEST_F(StormAttributesPagesTest, ADisabledFilterKeepsItsCodesUntilSwitchedOn) {
  Stored().Action = NBRConfig::FilterAction::Disabled;
  Stored().Country = "us";
  Append(*Stored().RegionCollection, {"northeast"});
  Append(*Stored().StateCollection, {"ok", "gone"});
  auto form = Open();
  EXPECT_FALSE(Control<QCheckBox>(*form, "STSAFilterCheck")->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(*form, "STSAFilterIncludeOption")->isChecked());
  // The disabled filter's places are still ticked. "gone" has no node in the tree and so cannot
  // appear here, though it stays in the stored list.
  EXPECT_EQ(Ticked(*form), (std::vector<std::string>{"us", "ok", "northeast"}));
  // Compared by pointer after Apply: with the filter off, the very same object must stay in place,
  // not a copy with equal content.
  const auto held = SA().ViewFilter;
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(SA().ViewFilter, held);
  EXPECT_EQ(Stored().Action, NBRConfig::FilterAction::Disabled);
  EXPECT_EQ(Texts(*Stored().StateCollection), (std::vector<std::string>{"ok", "gone"}));
  // Ticking only "Apply filter": what is ticked, with Include.
  Tick(*form, "us", false);
  // From here the filter is built from the ticks. The country was unticked just above, so it is
  // cleared, and "gone" drops out because no node stands for it.
  Control<QCheckBox>(*form, "STSAFilterCheck")->setChecked(true);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Stored().Action, NBRConfig::FilterAction::Include);
  EXPECT_EQ(Stored().Country, "");
  EXPECT_EQ(Texts(*Stored().RegionCollection), (std::vector<std::string>{"northeast"}));
  EXPECT_EQ(Texts(*Stored().StateCollection), (std::vector<std::string>{"ok"}));
}

// The tree's keys are lower case and in the file's order: places the user left as they were
// are written back as they were read, and a change of one is the tree's.
TEST_F(StormAttributesPagesTest, AnApplyThatChangesNoPlaceWritesThemBackAsRead) {
  Stored().Action = NBRConfig::FilterAction::Include;
  // TX, DC, Pacific and KZZZ are places the tree does not list: kept as long as no tick changes.
  Append(*Stored().RegionCollection, {"Pacific"});
  Append(*Stored().StateCollection, {"OK", "KS", "TX", "DC"});
  Append(*Stored().StationCollection, {"KZZZ"});
  auto form = Open();
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Stored().Action, NBRConfig::FilterAction::Include);
  EXPECT_EQ(Texts(*Stored().RegionCollection), (std::vector<std::string>{"Pacific"}));
  EXPECT_EQ(Texts(*Stored().StateCollection), (std::vector<std::string>{"OK", "KS", "TX", "DC"}));
  EXPECT_EQ(Texts(*Stored().StationCollection), (std::vector<std::string>{"KZZZ"}));
  // Going from Include to Exclude changes the action but no place, so the lists must keep their
  // capitals, their order and the unlisted places.
  Control<QRadioButton>(*form, "STSAFilterExcludeOption")->setChecked(true);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Stored().Action, NBRConfig::FilterAction::Exclude);
  EXPECT_EQ(Texts(*Stored().RegionCollection), (std::vector<std::string>{"Pacific"}));
  EXPECT_EQ(Texts(*Stored().StateCollection), (std::vector<std::string>{"OK", "KS", "TX", "DC"}));
  EXPECT_EQ(Texts(*Stored().StationCollection), (std::vector<std::string>{"KZZZ"}));
  // One changed tick is enough to have all the lists taken from the tree. OK and KS come back as
  // "ok" and "ks", "ny" joins them, and TX, DC, Pacific and KZZZ are lost because they have no
  // node.
  Tick(*form, "ny");
  ASSERT_TRUE(form->Apply());
  EXPECT_TRUE(Stored().RegionCollection->Empty());
  EXPECT_EQ(Texts(*Stored().StateCollection), (std::vector<std::string>{"ok", "ks", "ny"}));
  EXPECT_TRUE(Stored().StationCollection->Empty());
}

TEST_F(StormAttributesPagesTest, StoredStationsOpenTickedAndSurviveAnApply) {
  Stored().Action = NBRConfig::FilterAction::Include;
  Append(*Stored().StateCollection, {"ok"});
  Append(*Stored().StationCollection, {"KTLX"});
  auto form = Open();
  // A station's key is in capitals, unlike a state's, and it comes after the state in the tree's
  // order.
  EXPECT_EQ(Ticked(*form), (std::vector<std::string>{"ok", "KTLX"}));
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Texts(*Stored().StationCollection), (std::vector<std::string>{"KTLX"}));
}

TEST_F(StormAttributesPagesTest, WithoutAFilterFileTheTreeIsEmptyAndTheFilterToo) {
  config->AppConfig->FilterFile = (folder / "missing.xml").string();
  Append(*Stored().StateCollection, {"ok"});
  auto form = Open();
  EXPECT_EQ(Control<FilterTree>(*form, "STSAFilterTree")->topLevelItemCount(), 0);
  // A missing file is no error for the user: the tree just stays empty and no message is raised.
  EXPECT_TRUE(prompt.errors.empty());
  Control<QCheckBox>(*form, "STSAFilterCheck")->setChecked(true);
  Control<QRadioButton>(*form, "STSAFilterExcludeOption")->setChecked(true);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Stored().Action, NBRConfig::FilterAction::Exclude);
  // With no nodes nothing can be ticked, so switching the filter on replaces the stored "ok" with
  // an empty list. The chosen action is stored all the same.
  EXPECT_TRUE(Stored().StateCollection->Empty());
  EXPECT_EQ(Stored().Country, "");
}

TEST_F(StormAttributesPagesTest, ABrokenFilterFileIsReportedAndTheRestLoads) {
  const auto file = folder / "regions.xml";
  // The second "ok" stands between the first one and "ks", so the node count below tells where
  // reading stopped.
  std::ofstream(file) << "<country value=\"us\" title=\"US\"><state value=\"ok\" title=\"Oklahoma\"/>"
                         "<state value=\"ok\" title=\"Again\"/><state value=\"ks\" title=\"Kansas\"/></country>";
  config->AppConfig->FilterFile = file.string();
  SA().URL = "http://feeds.example/sa.xml";
  Append(*Stored().StateCollection, {"ok"});
  auto form = Open();
  EXPECT_NE(ConsoleText().find("Config:LoadStormAttributes error [457]: The area code \"ok\" occurs twice"),
            std::string::npos)
      << ConsoleText();
  EXPECT_EQ(Ticked(*form), (std::vector<std::string>{"ok"}));
  // The two nodes are the country and the first "ok". What was read before the duplicate stays in
  // the tree and can be ticked, while "ks" after it is not added.
  EXPECT_EQ(Control<FilterTree>(*form, "STSAFilterTree")->Nodes().size(), 2u);
  EXPECT_EQ(Control<QLineEdit>(*form, "STSAURLText")->text(), "http://feeds.example/sa.xml");
  // The error ends the reading of the tree only; the form still finishes loading.
  EXPECT_NE(ConsoleText().find("Ready."), std::string::npos);
}

TEST_F(StormAttributesPagesTest, PathOptionsDefaultAndAreAllWrittenByTheFirstApply) {
  auto form = Open();
  const char* boxes[] = {"STSAPathTimesCheck", "STSAPathDbzChek", "STSAPathSpeedCheck", "STSAPathTopsCheck",
                         "STSAPathVILsCheck"};
  // Same order as the boxes above: times, dBZ and speed start ticked, tops and VILs clear.
  const bool fallback[] = {true, true, true, false, false};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Control<QCheckBox>(*form, boxes[i])->isChecked(), fallback[i]) << boxes[i];
  // Opening the form shows the defaults without storing them; only Apply writes.
  EXPECT_EQ(Path("STSAPathTimesCheck"), "absent");
  Control<QCheckBox>(*form, "STSAPathDbzChek")->setChecked(false);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Path("STSAPathTimesCheck"), "1");
  // The box STSAPathDbzChek is stored under STSAPathDbzCheck, so here the control's name does not
  // serve as the setting's name.
  EXPECT_EQ(Path("STSAPathDbzCheck"), "0");
  EXPECT_EQ(Path("STSAPathSpeedCheck"), "1");
  EXPECT_EQ(Path("STSAPathTopsCheck"), "0");
  EXPECT_EQ(Path("STSAPathVILsCheck"), "0");
}

TEST_F(StormAttributesPagesTest, StoredPathValuesOutsideTheBoxStatesLeaveItClear) {
  // A stored value that is not understood is not treated as absent: "3" or "yes" opens the box
  // clear, although this box is ticked by default when nothing is stored.
  const std::pair<const char*, bool> cases[] = {{"1", true}, {"2", true}, {"0", false}, {"3", false},
                                                {"-1", false}, {"yes", false}, {"", false}};
  for (const auto& [stored, ticked] : cases) {
    settings->Set("Nimbrel 2.5", "StormTracking", "STSAPathTimesCheck", stored);
    auto form = Open();
    EXPECT_EQ(Control<QCheckBox>(*form, "STSAPathTimesCheck")->isChecked(), ticked) << stored;
  }
}

TEST_F(StormAttributesPagesTest, CentroidAndDetectionsKeepTheirBlinkValues) {
  auto& centroid = *SA().CentroidConfig;
  // Red is the lowest byte and green the next: 65535 = 255 + 256 * 255, which is yellow.
  centroid.Color = 65535;
  centroid.LineWidth = 2;
  centroid.ShowTrack = true;
  centroid.Blink = true;
  centroid.BlinkRate = 400;
  auto& hail = *SA().HailConfig;
  hail.ShowIcon = true;
  hail.Blink = true;
  hail.BlinkRate = 300;
  hail.Color = 99;
  hail.Transparency = 20;
  auto form = Open();
  EXPECT_EQ(Control<ColorSwatch>(*form, "STSACentroidColor")->Color(), 65535);
  EXPECT_EQ(Control<QLineEdit>(*form, "STSACentroidLineText")->text(), "2");
  EXPECT_TRUE(Control<QCheckBox>(*form, "STSACentroidTrackCheck")->isChecked());
  // The form is never shown here, so isVisible would be false for every control. isHidden tells a
  // control that was hidden on purpose from one that merely waits for its window.
  EXPECT_TRUE(Control<QCheckBox>(*form, "STSACentroidBlinkCheck")->isHidden());
  // The number in the name picks the detection: 0 is TVSConfig, 1 the mesocyclones and 2
  // HailConfig.
  EXPECT_TRUE(Control<QCheckBox>(*form, "STSAElementCheck(2)")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(*form, "STSAElementCheck(0)")->isChecked());
  EXPECT_EQ(Control<QCheckBox>(*form, "STSAElementCheck(1)")->text(), "Show Mesocyclones");
  Control<QCheckBox>(*form, "STSAElementCheck(0)")->setChecked(true);
  Control<QCheckBox>(*form, "STSACentroidIDCheck")->setChecked(true);
  // Halfway between 3 and 4, so the whole-number width is stored as the even 4.
  Control<QLineEdit>(*form, "STSACentroidLineText")->setText("3.5");
  ASSERT_TRUE(form->Apply());
  EXPECT_TRUE(SA().TVSConfig->ShowIcon);
  EXPECT_TRUE(centroid.ShowCellID);
  EXPECT_EQ(centroid.LineWidth, 4);
  // Blink has no visible control, so Apply has to carry the stored value through and not reset it.
  EXPECT_TRUE(centroid.Blink);
  EXPECT_EQ(centroid.BlinkRate, 400);
  EXPECT_TRUE(hail.Blink);
  EXPECT_EQ(hail.BlinkRate, 300);
  // The detection pages show no colour or opacity and leave them alone.
  EXPECT_EQ(hail.Color, 99);
  EXPECT_EQ(hail.Transparency, 20);
}

TEST_F(StormAttributesPagesTest, TheHailPickerFillsTheHailBoxOnly) {
  auto form = Open();
  prompt.files = {QString("/sounds/hail.wav")};
  Control<QPushButton>(*form, "STSAElementSoundButton(2)")->click();
  EXPECT_EQ(Control<QLineEdit>(*form, "STSAElementSoundText(2)")->text(), "/sounds/hail.wav");
  // The sound boxes differ only by number or name, so the others are checked to catch a button
  // wired to the wrong one.
  EXPECT_EQ(Control<QLineEdit>(*form, "STSAElementSoundText(0)")->text(), "");
  EXPECT_EQ(Control<QLineEdit>(*form, "STSAElementSoundText(1)")->text(), "");
  EXPECT_EQ(Control<QLineEdit>(*form, "STSACentroidSoundText")->text(), "");
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(SA().HailConfig->AlertSound, "/sounds/hail.wav");
  EXPECT_EQ(SA().TVSConfig->AlertSound, "");
}

TEST_F(StormAttributesPagesTest, BadNumbersFailApply) {
  for (const char* box : {"STSAIntervalText", "STSACentroidLineText"}) {
    auto form = Open();
    // A valid change made next to the bad one. The URL must stay unwritten too, which shows that
    // Apply stores all of the input or none of it.
    Control<QLineEdit>(*form, "STSAURLText")->setText("http://changed/");
    // "0" is a number but too small for an interval, while "wide" is no number at all. The
    // std::string makes this a comparison of text and not of two pointers.
    Control<QLineEdit>(*form, box)->setText(box == std::string("STSAIntervalText") ? "0" : "wide");
    EXPECT_FALSE(form->Apply()) << box;
    EXPECT_EQ(SA().URL, "") << box;
  }
}

TEST_F(StormAttributesPagesTest, FilterPagePicture) {
  Stored().Action = NBRConfig::FilterAction::Include;
  Append(*Stored().RegionCollection, {"northeast"});
  Append(*Stored().StateCollection, {"ok"});
  Append(*Stored().StationCollection, {"KTLX"});
  auto form = Open();
  form->show();
  for (int page : {16, 17, 20}) {
    QTreeWidgetItem* node = form->Node(ConfigForm::NodeNumber(page));
    form->ConfigTree()->setCurrentItem(node);
    // Setting the current item does not emit itemClicked, so the signal is sent by hand, as a
    // user's click would do, to make the form change pages.
    emit form->ConfigTree()->itemClicked(node, 0);
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    ExpectPageShown(*form, page, "ConfigForm-page" + std::to_string(page) + ".png");
  }
}

}  // namespace
}  // namespace NBRClient::Testing
