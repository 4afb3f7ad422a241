// The surface-observation pages, the symbol page with its presets and the aviation colours.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include "DialogsTest.h"
#include "FilterTree.h"
#include "ObsAviationSettings.h"
#include "StylePickers.h"

namespace NBRClient::Testing {
namespace {

// The tests open a settings window on the fixture's shared config, work its controls by object
// name, press Apply and read the outcome back. Colour levels, the filter and the product values
// land in the METARConfig, while the symbol page writes its values as text to the settings store,
// which Stored reads. Whatever a test puts into the config or store before Open is what the window
// starts from. Messages, colours, fonts and files pass through the fixture's prompt, so its
// answers must be queued before the click that asks for them.
class ObservationPagesTest : public DialogsTest {
 protected:
  // The base set-up has to come first, since config is dereferenced right after it. The filter
  // file is set before a window opens, so that the tree has the nodes the filter test looks up.
  void SetUp() override {
    DialogsTest::SetUp();
    config->AppConfig->FilterFile = (std::filesystem::path(NBR_TEST_DATA) / "filter.xml").string();
  }
  std::unique_ptr<ConfigForm> Open() { return std::make_unique<ConfigForm>(MakeHost()); }
  NBRConfig::METARConfig& Metar() { return *config->STConfig->METARConfig; }
  // A value that was never written reads as "absent", which keeps it apart from one written empty.
  // The aviation test relies on this to show that the main window saved nothing.
  std::string Stored(const char* value) { return settings->Get("Nimbrel 2.5", "StormTracking", value, "absent"); }
  // The collection's own order and its duplicates are kept, so a comparison with a literal list
  // checks the sorting as well as the content.
  static std::vector<int> Values(const NBRConfig::ColorLevelCollection& levels) {
    std::vector<int> out;
    for (const auto& level : levels) out.push_back(level->Value);
    return out;
  }
  // The index picks the level list: 0 fills the temperature scale and 2 the wind scale. Nothing
  // here checks that a row appeared, so refused input passes through and the caller has to look at
  // the list or the prompt.
  static void Add(const ConfigForm& form, int i, const char* text) {
    Control<QLineEdit>(form, QStringLiteral("STObsCLValueText(%1)").arg(i).toUtf8().constData())->setText(text);
    Control<QPushButton>(form, QStringLiteral("STObsCLAddButton(%1)").arg(i).toUtf8().constData())->click();
  }
  // sendEvent delivers the focus loss at once and without a window on screen, so the box has been
  // checked by the time this returns and the next line may read its text.
  static void Leave(QWidget* box) {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
  }
  // setChecked signals a change only when the button was not checked already. Choosing the style
  // that is current therefore applies no preset.
  static void Choose(const ConfigForm& form, int style) {
    Control<QRadioButton>(form, QStringLiteral("STObsStyle(%1)").arg(style).toUtf8().constData())->setChecked(true);
  }
};

// Nine inputs give seven rows: "abc" and the empty text are passed over without an error, and the
// second 50 is kept. Halves round to the even neighbour, so 12.5 becomes 12 and 13.5 becomes 14.
TEST_F(ObservationPagesTest, LevelsStandInAscendingOrderAndAreSavedSo) {
  auto form = Open();
  for (const char* value : {"50", "-10", "75", "50", "-1500", "12.5", "13.5", "abc", ""}) Add(*form, 0, value);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Values(*Metar().TempColorCollection), (std::vector<int>{-1500, -10, 12, 14, 50, 50, 75}));
  // Item counts from 1, so this is the -1500 row. Red sits in the low byte of a colour, which
  // makes 255 the pure red that a new level gets when no swatch was touched.
  EXPECT_EQ(Metar().TempColorCollection->Item(1)->Color, 255);
  EXPECT_TRUE(prompt.errors.empty());
  // A scale stored out of order opens and saves in order.
  auto& wind = *Metar().WindColorCollection;
  // The levels bypass the window and go in as 30, 10, 20, with the colour equal to the value, so
  // that a colour left behind by the sorting would show.
  for (int v : {30, 10, 20}) {
    auto level = std::make_shared<NBRConfig::ColorLevel>();
    level->Value = static_cast<std::int16_t>(v);
    level->Color = v;
    wind.Add(level);
  }
  // The first window was opened before these levels existed, so a second one is needed to load
  // them.
  auto again = Open();
  ASSERT_TRUE(again->Apply());
  EXPECT_EQ(Values(*Metar().WindColorCollection), (std::vector<int>{10, 20, 30}));
  // The lowest level, 10, has to bring its own colour along; sorting the values alone would leave
  // 30 here.
  EXPECT_EQ(Metar().WindColorCollection->Item(1)->Color, 10);
}

// Levels are stored as 16-bit integers, from -32768 to 32767. Numbers beyond that are refused when
// added, with one message per attempt, instead of wrapping round at the later save. Text that is
// no number is dropped silently, as the test above shows.
TEST_F(ObservationPagesTest, ValuesBeyondSixteenBitsAreRefusedWithAMessage) {
  auto form = Open();
  for (const char* value : {"40000", "1e9", "-40000"}) Add(*form, 1, value);
  EXPECT_EQ(prompt.errors.size(), 3u);
  EXPECT_EQ(Control<QTreeWidget>(*form, "STObsCLList(1)")->topLevelItemCount(), 0);
}

// Rows of 10 and 20 are added with a change of swatch between them. Removing row 0 must leave 20
// with its blue, which shows that the colour belongs to the row and not to the list.
TEST_F(ObservationPagesTest, RemoveTakesTheSelectedRowAndTheSwatchColoursTheNextAdd) {
  auto form = Open();
  prompt.colors = {QColor(0, 0, 255)};
  Add(*form, 2, "10");
  // A lone button release is enough to make the swatch ask for a colour. It comes after the first
  // Add, so blue is meant for the next row.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Control<ColorSwatch>(*form, "STObsCLColor(2)"), &press);
  Add(*form, 2, "20");
  auto* list = Control<QTreeWidget>(*form, "STObsCLList(2)");
  // The test has selected no row yet, so this click must remove nothing and both rows are still
  // counted.
  Control<QPushButton>(*form, "STObsCLRemoveButton(2)")->click();
  EXPECT_EQ(list->topLevelItemCount(), 2);
  list->setCurrentItem(list->topLevelItem(0));
  Control<QPushButton>(*form, "STObsCLRemoveButton(2)")->click();
  ASSERT_TRUE(form->Apply());
  ASSERT_EQ(Values(*Metar().WindColorCollection), (std::vector<int>{20}));
  // Colours are packed as red + 256 * green + 65536 * blue, so full blue is 65536 * 255 =
  // 16711680.
  EXPECT_EQ(Metar().WindColorCollection->Item(1)->Color, 65536 * 255);
}

// Clearing the filter's tick sets the action to Disabled but keeps the chosen state and station,
// so a user can switch the filter off without losing the selection. The added level shows that the
// same Apply still saves the colour page.
TEST_F(ObservationPagesTest, TheFilterTicksStationsAndAnUntickedFilterKeepsItsLists) {
  Metar().DownloadFilter->Action = NBRConfig::FilterAction::Exclude;
  // States and stations share one tree and are looked up by the stored text, here "ks" for a state
  // and "KTLX" for a station.
  Metar().DownloadFilter->StateCollection->Add(std::make_shared<std::string>("ks"));
  Metar().DownloadFilter->StationCollection->Add(std::make_shared<std::string>("KTLX"));
  auto form = Open();
  auto* tree = Control<FilterTree>(*form, "STObsFilterTree");
  EXPECT_EQ(tree->Node("KTLX")->checkState(0), Qt::Checked);
  EXPECT_EQ(tree->Node("ks")->checkState(0), Qt::Checked);
  EXPECT_TRUE(Control<QRadioButton>(*form, "STObsFilterExcludeOption")->isChecked());
  Add(*form, 0, "32");
  Control<QCheckBox>(*form, "STObsFilterCheck")->setChecked(false);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Metar().DownloadFilter->Action, NBRConfig::FilterAction::Disabled);
  EXPECT_EQ(Metar().DownloadFilter->StationCollection->Count(), 1);
  EXPECT_EQ(Metar().DownloadFilter->StateCollection->Count(), 1);
  EXPECT_EQ(Values(*Metar().TempColorCollection), (std::vector<int>{32}));
}

TEST_F(ObservationPagesTest, ProductPageWithItsSound) {
  Metar().URL = "http://feeds.example/obs.xml";
  Metar().DownloadInterval = 10;
  auto form = Open();
  EXPECT_EQ(Control<QLineEdit>(*form, "STObsURLText")->text(), "http://feeds.example/obs.xml");
  prompt.files = {QString("/sounds/obs.wav")};
  Control<QPushButton>(*form, "STObsSoundButton")->click();
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(Metar().AlertSound, "/sounds/obs.wav");
  // A refused Apply returns false and leaves the window usable, so one window serves the three bad
  // intervals. The 10 saved by the earlier Apply must survive them.
  for (const char* interval : {"0", "-5", "abc"}) {
    Control<QLineEdit>(*form, "STObsIntervalText")->setText(interval);
    EXPECT_FALSE(form->Apply()) << interval;
  }
  EXPECT_EQ(Metar().DownloadInterval, 10);
}

// With nothing stored beforehand, Apply still writes the values the controls show, so the store
// ends up complete. ShowTemp is set before the window opens and must come through unchanged.
TEST_F(ObservationPagesTest, AFreshUserSavesTheListedValues) {
  Metar().ShowTemp = true;
  auto form = Open();
  EXPECT_TRUE(Control<QRadioButton>(*form, "STObsStyle(0)")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(*form, "STObsSymbolSize")->text(), "40");
  EXPECT_EQ(Control<QLineEdit>(*form, "STObsSymbolSpacing")->text(), "25");
  EXPECT_FALSE(Control<QCheckBox>(*form, "STObsShadowCheck")->isChecked());
  ASSERT_TRUE(form->Apply());
  // 16777215 is 255 + 256 * 255 + 65536 * 255, which is white.
  const std::pair<const char*, const char*> expected[] = {
      {"STObsStyle", "0"},          {"STObsVis", "0"},           {"STObsWave", "0"},
      {"STObsShadow", "0"},         {"STObsPresUnit", "0"},      {"STObsSymbolSize", "40"},
      {"STObsSymbolSpacing", "25"}, {"STObsSymbolColor", "16777215"}};
  for (const auto& [value, text] : expected) EXPECT_EQ(Stored(value), text) << value;
  for (const char* font : {"STObsStationFont", "STObsTempFont", "STObsDewFont", "STObsPresFont", "STObsVisFont",
                           "STObsWaveFont"})
    EXPECT_EQ(Stored(font), "Arial;8;False;False;False") << font;
  EXPECT_TRUE(Metar().ShowTemp);
  EXPECT_FALSE(Metar().ShowLabel);
}

// A preset writes ticks and texts and also enables or hides controls. Each style gets a new
// window, so nothing carries over from the style before it.
TEST_F(ObservationPagesTest, PresetsSetTheirStates) {
  // The members must keep this order, because the rows below fill them by position: the style, the
  // state of the controls, the ticks, then the texts.
  struct Case {
    int style;
    bool skyEnabled, colorShown, shadowEnabled, fontsEnabled;
    bool station, temp, pres, vis, wave;
    const char* unit;
    const char* size;
    const char* spacing;
  };
  const Case cases[] = {
      {0, true, true, true, true, false, true, false, false, true, "Millibars", "45", "25"},
      {1, true, true, true, true, true, true, true, true, true, "Inches (Hg)", "50", "30"},
      {2, false, false, false, false, false, true, false, false, false, "Millibars", "46", "70"},
      {3, false, false, true, true, false, false, false, false, false, "Millibars", "40", "1"},
  };
  for (const Case& c : cases) {
    auto form = Open();
    // A new window already stands on style 0, and choosing it again would signal nothing. Another
    // style is picked first so that the preset under test really runs.
    Choose(*form, c.style == 0 ? 2 : 0);
    // Typing 40 just before the choice shows who wrote the size: styles 0, 1 and 2 replace it with
    // 45, 50 and 46, while style 3 leaves the 40 alone.
    Control<QLineEdit>(*form, "STObsSymbolSize")->setText("40");
    Choose(*form, c.style);
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsSkyCheck")->isEnabled(), c.skyEnabled) << c.style;
    // The window is never shown, so isVisible would be false for every control; isHidden tells
    // whether the swatch itself was hidden.
    EXPECT_EQ(!Control<ColorSwatch>(*form, "STObsSymbolColor")->isHidden(), c.colorShown) << c.style;
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsShadowCheck")->isEnabled(), c.shadowEnabled) << c.style;
    EXPECT_EQ(Control<QPushButton>(*form, "STObsWaveFont")->isEnabled(), c.fontsEnabled) << c.style;
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsStationCheck")->isChecked(), c.station) << c.style;
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsTempCheck")->isChecked(), c.temp) << c.style;
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsPresCheck")->isChecked(), c.pres) << c.style;
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsVisCheck")->isChecked(), c.vis) << c.style;
    EXPECT_EQ(Control<QCheckBox>(*form, "STObsWaveCheck")->isChecked(), c.wave) << c.style;
    EXPECT_EQ(Control<QComboBox>(*form, "STObsPresUnitCombo")->currentText(), c.unit) << c.style;
    EXPECT_EQ(Control<QLineEdit>(*form, "STObsSymbolSize")->text(), c.size) << c.style;
    EXPECT_EQ(Control<QLineEdit>(*form, "STObsSymbolSpacing")->text(), c.spacing) << c.style;
  }
}

// Style 3 sets the spacing to 1 but not the size, the pressure unit or the sky tick, so 50, inches
// and the tick stay as style 1 left them. Clicking the picture must select the style just as its
// radio button does.
TEST_F(ObservationPagesTest, WindVectorsAfterAviationKeepsWhatItDoesNotSet) {
  auto form = Open();
  Choose(*form, 1);
  Control<QToolButton>(*form, "STObsWindImage")->click();
  EXPECT_TRUE(Control<QRadioButton>(*form, "STObsStyle(3)")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(*form, "STObsSymbolSize")->text(), "50");
  EXPECT_EQ(Control<QComboBox>(*form, "STObsPresUnitCombo")->currentText(), "Inches (Hg)");
  // The box is disabled but keeps its tick; the two states are independent.
  EXPECT_TRUE(Control<QCheckBox>(*form, "STObsSkyCheck")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(*form, "STObsSkyCheck")->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(*form, "STObsWindCheck")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(*form, "STObsSymbolSpacing")->text(), "1");
}

// A bad entry goes back to the stored 33 and not to the last good one, 2.5, so the store has to be
// filled before the window opens. Both limits count as valid, and so do fractions.
TEST_F(ObservationPagesTest, SizeAndSpacingAreCheckedWhenLeft) {
  settings->Set("Nimbrel 2.5", "StormTracking", "STObsSymbolSize", "33");
  auto form = Open();
  auto* size = Control<QLineEdit>(*form, "STObsSymbolSize");
  for (const char* good : {"255", "1", "2.5"}) {
    size->setText(good);
    Leave(size);
    EXPECT_EQ(size->text(), good);
  }
  EXPECT_TRUE(prompt.warnings.empty());
  for (const char* bad : {"0", "256", "1e3", "", "abc"}) {
    size->setText(bad);
    Leave(size);
    EXPECT_EQ(size->text(), "33") << bad;
  }
  ASSERT_EQ(prompt.warnings.size(), 5u);
  EXPECT_TRUE(prompt.errors.empty()) << "a warning, not an error box";
  EXPECT_EQ(prompt.warnings.back(), "Please enter a value between 1 and 255");
  auto* spacing = Control<QLineEdit>(*form, "STObsSymbolSpacing");
  spacing->setText("999");
  Leave(spacing);
  EXPECT_EQ(spacing->text(), "999");
  spacing->setText("1000");
  Leave(spacing);
  // No spacing is stored here, so the box falls back to the default of 25, although 999 had been
  // accepted a moment earlier.
  EXPECT_EQ(spacing->text(), "25");
  EXPECT_EQ(prompt.warnings.back(), "Please enter a value between 1 and 999");
  size->setText("2.5");
  ASSERT_TRUE(form->Apply());
  // The size is saved as typed, without rounding to a whole number.
  EXPECT_EQ(Stored("STObsSymbolSize"), "2.5");
}

TEST_F(ObservationPagesTest, FontsAreChosenAndACancelIsNoError) {
  auto form = Open();
  QFont chosen("DejaVu Sans");
  chosen.setPointSizeF(10.5);
  chosen.setBold(true);
  // The first answer, nullopt, is a cancelled font dialog and the second a real choice, matching
  // the two clicks below.
  prompt.fonts = {std::nullopt, chosen};
  Control<QPushButton>(*form, "STObsTempFont")->click();
  EXPECT_EQ(ConsoleText().find("SetFont"), std::string::npos);
  Control<QPushButton>(*form, "STObsTempFont")->click();
  ASSERT_TRUE(form->Apply());
  // The fields are family, size and flags, the first of them bold. The size is saved as a whole
  // number, so 10.5 becomes 10. The next check shows that the neighbouring font is untouched.
  EXPECT_EQ(Stored("STObsTempFont"), "DejaVu Sans;10;True;False;False");
  EXPECT_EQ(Stored("STObsDewFont"), "Arial;8;False;False;False");
}

// The aviation window saves its own colours on OK, so cancelling the main window afterwards does
// not take them back. That STObsStyle is still absent proves that the main window wrote nothing.
TEST_F(ObservationPagesTest, AviationColoursSurviveACancelOfTheMainDialog) {
  auto form = Open();
  prompt.colors = {QColor(1, 2, 3)};
  // This runs in place of a modal display, and its return value counts as the dialog's result.
  // Rejected is cast to int because both returns of the lambda must have the same type as
  // result().
  prompt.onModal = [](QDialog& dialog) {
    if (dialog.objectName() != "ObsAviationSettings") return int(QDialog::Rejected);
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dialog.findChild<ColorSwatch*>("IFRColor"), &click);
    dialog.findChild<QPushButton*>("OKButton")->click();
    return dialog.result();
  };
  Control<QPushButton>(*form, "STObsAviationSettings")->click();
  form->CancelButton()->click();
  // The three colours not touched are saved too. 8421631 is red 255, green 128 and blue 128; the
  // colour chosen here, 1, 2, 3, becomes 1 + 512 + 196608 = 197121.
  EXPECT_EQ(Stored("STObsAvLIFRColor"), "8421631");
  EXPECT_EQ(Stored("STObsAvIFRColor"), std::to_string(1 + 256 * 2 + 65536 * 3));
  EXPECT_EQ(Stored("STObsAvMVFRColor"), "8454016");
  EXPECT_EQ(Stored("STObsAvVFRColor"), "16777215");
  EXPECT_EQ(Stored("STObsStyle"), "absent");
}

TEST_F(ObservationPagesTest, WindSettingsShowsTheWindColours) {
  auto form = Open();
  Control<QPushButton>(*form, "STObsWindColorSettings")->click();
  // The button has to move the page and the tree together, so both are checked.
  EXPECT_EQ(form->CurrentPage(), 40);
  EXPECT_EQ(ConfigForm::NodeKey(form->ConfigTree()->currentItem()), "OBS_Wind");
}

TEST_F(ObservationPagesTest, SymbolPagePictures) {
  auto form = Open();
  form->show();
  QTreeWidgetItem* node = form->Node(ConfigForm::NodeNumber(37));
  form->ConfigTree()->setCurrentItem(node);
  // Making a node current does not emit itemClicked, so the signal is sent by hand to open the
  // page as a click would.
  emit form->ConfigTree()->itemClicked(node, 0);
  for (int style = 0; style < 4; ++style) {
    Choose(*form, style);
    QApplication::processEvents();
    ExpectPageShown(*form, 37, "ConfigForm-page37-style" + std::to_string(style) + ".png");
  }
  node = form->Node(ConfigForm::NodeNumber(38));
  form->ConfigTree()->setCurrentItem(node);
  emit form->ConfigTree()->itemClicked(node, 0);
  Add(*form, 0, "90");
  prompt.colors = {QColor(0, 160, 255)};
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Control<ColorSwatch>(*form, "STObsCLColor(0)"), &click);
  Add(*form, 0, "32");
  QApplication::processEvents();
  // 90 was added first, yet 32 stands in row 0: the list is kept sorted on screen and not just
  // when it is saved.
  EXPECT_EQ(Control<QTreeWidget>(*form, "STObsCLList(0)")->topLevelItem(0)->text(0), "32");
  ExpectPageShown(*form, 38, "ConfigForm-page38.png");
}

}  // namespace
}  // namespace NBRClient::Testing
