// The product and style pages of warnings, watches, discussions and outlooks.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include "DialogsTest.h"
#include "StylePage.h"
#include "StylePickers.h"

namespace NBRClient::Testing {
namespace {

// Checks the pages that hold the address, download interval and styles of warnings, watches,
// discussions and outlooks. Styles set in the configuration are copied into the form's controls by
// Open, and each control's name carries a product prefix and the number of its style. Changes stay
// in the controls until Apply reads them back, and an Apply that meets one bad number leaves both
// the configuration and its saved file as they were. Pickers take their answers from the test's
// prompt, so no real dialog opens.
class StormProductPagesTest : public DialogsTest {
 protected:
  std::unique_ptr<ConfigForm> Open() { return std::make_unique<ConfigForm>(MakeHost()); }
  NBRConfig::STConfig& ST() { return *config->STConfig; }
};

TEST(OpacityTextTest, NamesTheEndsAndShowsPercentBetween) {
  // 1 and 99 sit right beside the ends and must still show as percentages: only exactly 0 and
  // exactly 100 get words.
  const std::pair<int, const char*> cases[] = {
      {0, "Border only"}, {100, "Solid fill"}, {35, "35%"}, {40, "40%"}, {1, "1%"}, {99, "99%"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(OpacityText(value), text) << value;
}

TEST_F(StormProductPagesTest, StylesLoadIntoTheirPages) {
  auto& tornado = *ST().WarningConfig->Tornado;
  // Red is in the lowest byte and green in the next one, so this is red 255 and green 128, an
  // orange stored as 33023.
  tornado.Color = 255 + 256 * 128;
  tornado.BorderWidth = 3;
  tornado.Transparency = 35;
  tornado.ShowLabel = true;
  tornado.ShowSpeed = true;
  tornado.AlertSound = "/sounds/tornado.wav";
  ST().MDConfig->Other->Transparency = 100;
  ST().OutlookConfig->HighRisk->ShowEffectiveTime = true;
  ST().WarningConfig->URL = "http://feeds.example/warnings.xml";
  ST().WarningConfig->DownloadInterval = 3;
  auto form = Open();
  EXPECT_EQ(Control<ColorSwatch>(*form, "STWColor(0)")->Color(), 255 + 256 * 128);
  EXPECT_EQ(Control<QLineEdit>(*form, "STWBorderText(0)")->text(), "3");
  EXPECT_EQ(Control<QSlider>(*form, "STWTransparencySlider(0)")->value(), 35);
  EXPECT_EQ(Control<QLabel>(*form, "STWTransparencyLabel(0)")->text(), "35%");
  // The description box stands for ShowLabel, so the control and the field have different names.
  EXPECT_TRUE(Control<QCheckBox>(*form, "STWDescCheck(0)")->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(*form, "STWSpeedCheck(0)")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(*form, "STWDirectionCheck(0)")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(*form, "STWSoundText(0)")->text(), "/sounds/tornado.wav");
  // Style 1 was not touched above, so this is the text for a stored opacity of 0.
  EXPECT_EQ(Control<QLabel>(*form, "STWTransparencyLabel(1)")->text(), "Border only");
  // The last of the eight discussion styles, numbered 0 to 7, is Other, set to 100 above.
  EXPECT_EQ(Control<QLabel>(*form, "STMDTransparencyLabel(7)")->text(), "Solid fill");
  EXPECT_TRUE(Control<QCheckBox>(*form, "STOutlookTimeCheck(3)")->isChecked());
  EXPECT_EQ(Control<QLineEdit>(*form, "STWURLText")->text(), "http://feeds.example/warnings.xml");
  EXPECT_EQ(Control<QLineEdit>(*form, "STWIntervalText")->text(), "3");
  // The label follows the slider.
  Control<QSlider>(*form, "STWTransparencySlider(2)")->setValue(60);
  EXPECT_EQ(Control<QLabel>(*form, "STWTransparencyLabel(2)")->text(), "60%");
}

TEST_F(StormProductPagesTest, EachProductCarriesItsOwnSwitches) {
  auto form = Open();
  const auto frame = [&](int page) { return form->Frame(page); };
  const auto captions = [&](int page) {
    std::vector<std::string> shown;
    // Children are found in the order they were added to their parent, so the comparisons below
    // fix the order of the switches as well as their captions. Hidden boxes are left out, as the
    // user never sees them.
    for (const QCheckBox* box : frame(page)->findChildren<QCheckBox*>())
      if (!box->isHidden()) shown.push_back(box->text().toStdString());
    return shown;
  };
  const std::vector<std::string> warning = {"Show Description", "Show Direction", "Show Speed", "Show Time Expires"};
  const std::vector<std::string> others = {"Show Description", "Show Effective Time"};
  for (int page : {8, 9, 10}) EXPECT_EQ(captions(page), warning) << page;
  for (int page : {12, 13, 14, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34}) EXPECT_EQ(captions(page), others) << page;
  // The never-shown controls are there all the same.
  EXPECT_TRUE(Control<QCheckBox>(*form, "STWIconCheck(2)")->isHidden());
  // Hidden controls still exist and can be looked up by name, unlike the two below that were never
  // made and give a null pointer.
  EXPECT_TRUE(Control<QCheckBox>(*form, "STOutlookBlinkCheck(3)")->isHidden());
  EXPECT_TRUE(Control<QLineEdit>(*form, "STWWBlinkText(0)")->isHidden());
  EXPECT_EQ(form->findChild<QCheckBox*>("STWWIconCheck(0)"), nullptr);
  EXPECT_EQ(form->findChild<QCheckBox*>("STWWDirectionCheck(0)"), nullptr);
}

TEST_F(StormProductPagesTest, ApplyWritesThePagesAndKeepsWhatTheyDoNotShow) {
  // This reference and the one to the watch are used again after Apply, so Apply has to write into
  // the existing style objects. Exchanging them for new ones would leave the references dangling.
  auto& severe = *ST().WarningConfig->Severe;
  severe.ShowIcon = true;
  severe.Blink = true;
  severe.BlinkRate = 500;
  severe.Icon = 7;
  auto& watch = *ST().WatchConfig->FlashFlood;
  watch.ShowDirection = true;  // not a watch switch: no page touches it
  watch.Blink = true;
  watch.BlinkRate = 250;
  const Platform::Date updated = Platform::MakeDate(2026, 5, 3, 17, 45);
  ST().MDConfig->LastUpdated = updated;
  auto form = Open();
  EXPECT_FALSE(Control<QLineEdit>(*form, "STMDUpdatedText")->isEnabled());
  EXPECT_EQ(Control<QLineEdit>(*form, "STMDUpdatedText")->text(), "5/3/2026 5:45:00 PM");
  // A disabled box can still be given text by code. The time of the last update is for display
  // only, so Apply must not read this back.
  Control<QLineEdit>(*form, "STMDUpdatedText")->setText("1/1/2000");
  Control<QSlider>(*form, "STWTransparencySlider(1)")->setValue(100);
  // The time box means ShowTimeExpires on a warning page but ShowEffectiveTime on a watch page, as
  // the checks after Apply show.
  Control<QCheckBox>(*form, "STWTimeCheck(1)")->setChecked(true);
  Control<QCheckBox>(*form, "STWWTimeCheck(2)")->setChecked(true);
  Control<QLineEdit>(*form, "STMDBorderText(4)")->setText("4");
  // The leading spaces must survive: the sound path is stored just as typed, without trimming.
  Control<QLineEdit>(*form, "STOutlookSoundText(1)")->setText("  typed as is.wav");
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(severe.Transparency, 100);
  EXPECT_TRUE(severe.ShowTimeExpires);
  EXPECT_TRUE(severe.ShowIcon);
  EXPECT_TRUE(severe.Blink);
  EXPECT_EQ(severe.BlinkRate, 500);
  EXPECT_EQ(severe.Icon, 7);
  EXPECT_TRUE(watch.ShowEffectiveTime);
  EXPECT_TRUE(watch.ShowDirection);
  EXPECT_TRUE(watch.Blink);
  EXPECT_EQ(watch.BlinkRate, 250);
  EXPECT_EQ(ST().MDConfig->HeavySnow->BorderWidth, 4);
  EXPECT_EQ(ST().OutlookConfig->SlightRisk->AlertSound, "  typed as is.wav");
  EXPECT_EQ(ST().MDConfig->LastUpdated, updated);
}

// Intervals and widths are rounded half to even and must fit in sixteen bits, so 40000 and 70000
// fail as surely as text does. An interval must also be at least 1, which rules out 0 and -5.
TEST_F(StormProductPagesTest, IntervalsAndWidthsAreWholeNumbers) {
  struct Case {
    const char* box;
    const char* text;
    bool applies;
  } cases[] = {{"STWIntervalText", "7.5", true},  {"STWIntervalText", "6.5", true},  {"STWWIntervalText", "abc", false},
               {"STMDIntervalText", "", false},   {"STOutlookIntervalText", "40000", false},
               {"STWIntervalText", "0", false},   {"STWIntervalText", "-5", false},  {"STWBorderText(0)", "x", false},
               {"STMDBorderText(7)", "70000", false}};
  for (const Case& c : cases) {
    // Put back for each case, because a case that applies leaves the "after" address behind.
    ST().WarningConfig->URL = "http://before/";
    // Saving first makes sure there is a file to compare with and that it matches the
    // configuration in memory.
    EXPECT_TRUE(config->Save(AppConfigFile().string()));
    const std::string before = ReadBytes(AppConfigFile());
    auto form = Open();
    Control<QLineEdit>(*form, "STWURLText")->setText("http://after/");
    Control<QLineEdit>(*form, c.box)->setText(c.text);
    EXPECT_EQ(form->Apply(), c.applies) << c.box << " " << c.text;
    if (!c.applies) {
      // The file is compared byte by byte: a failed Apply must not write it, not even with the
      // valid address change.
      EXPECT_EQ(ReadBytes(AppConfigFile()), before) << c.text;
      EXPECT_EQ(ST().WarningConfig->URL, "http://before/");
      EXPECT_NE(ConsoleText().find("Config:Apply error"), std::string::npos);
    }
  }
  // 7.5 was stored as 8 and then 6.5 as 6, both going to the even neighbour. The later cases for
  // this box, 0 and -5, fail and so leave the 6 alone.
  EXPECT_EQ(ST().WarningConfig->DownloadInterval, 6);
  // 7.5 is applied once more by itself, since the 6.5 case overwrote its result in the loop.
  auto form = Open();
  Control<QLineEdit>(*form, "STWIntervalText")->setText("7.5");
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(ST().WarningConfig->DownloadInterval, 8);
}

TEST_F(StormProductPagesTest, AStoredIntervalBelowAMinuteOpensAsFive) {
  // 0 and -2 are below the smallest interval and open as 5, while 1 is just large enough to be
  // kept.
  ST().WatchConfig->DownloadInterval = 0;
  ST().OutlookConfig->DownloadInterval = -2;
  ST().MDConfig->DownloadInterval = 1;
  auto form = Open();
  EXPECT_EQ(Control<QLineEdit>(*form, "STWWIntervalText")->text(), "5");
  EXPECT_EQ(Control<QLineEdit>(*form, "STOutlookIntervalText")->text(), "5");
  EXPECT_EQ(Control<QLineEdit>(*form, "STMDIntervalText")->text(), "1");
  ASSERT_TRUE(form->Apply());
  // The replacement is not only shown: Apply writes the 5 back although the user typed nothing.
  EXPECT_EQ(ST().WatchConfig->DownloadInterval, 5);
}

TEST_F(StormProductPagesTest, CancelChangesNothing) {
  ST().WatchConfig->Tornado->Color = 42;
  auto form = Open();
  prompt.colors = {QColor(0, 0, 255)};
  // The swatch takes the new colour at once, so the check below shows that cancelling drops a
  // colour already picked, not just typed text.
  QTest::mouseClick(Control<ColorSwatch>(*form, "STWWColor(0)"), Qt::LeftButton);
  Control<QLineEdit>(*form, "STWWURLText")->setText("http://changed/");
  form->CancelButton()->click();
  EXPECT_EQ(ST().WatchConfig->Tornado->Color, 42);
  EXPECT_EQ(ST().WatchConfig->URL, "");
  // Cancelling must not even create the file.
  EXPECT_FALSE(std::filesystem::exists(AppConfigFile()));
}

TEST_F(StormProductPagesTest, PickersFillTheirOwnControlUnlessCancelled) {
  ST().OutlookConfig->ModerateRisk->Color = 65280;
  ST().OutlookConfig->ModerateRisk->AlertSound = "/old.wav";
  auto form = Open();
  auto* swatch = Control<ColorSwatch>(*form, "STOutlookColor(2)");
  // Answers are used from the front: the first click meets a cancelled dialog, the second gets
  // blue.
  prompt.colors = {std::nullopt, QColor(0, 0, 255)};
  QTest::mouseClick(swatch, Qt::LeftButton);
  // A cancelled picker leaves the old colour, 65280 = 256 * 255, which is full green.
  EXPECT_EQ(swatch->Color(), 65280);
  QTest::mouseClick(swatch, Qt::LeftButton);
  // Blue is the third byte, so full blue is 65536 * 255 = 16711680.
  EXPECT_EQ(swatch->Color(), 65536 * 255);
  prompt.files = {std::nullopt, QString("/sounds/moderate.wav")};
  Control<QPushButton>(*form, "STOutlookSoundButton(2)")->click();
  // A cancelled file picker keeps the old path and does not clear the box.
  EXPECT_EQ(Control<QLineEdit>(*form, "STOutlookSoundText(2)")->text(), "/old.wav");
  Control<QPushButton>(*form, "STOutlookSoundButton(2)")->click();
  EXPECT_EQ(Control<QLineEdit>(*form, "STOutlookSoundText(2)")->text(), "/sounds/moderate.wav");
  EXPECT_EQ(Control<QLineEdit>(*form, "STOutlookSoundText(1)")->text(), "");
  // The prompt receives the filter in the toolkit's form, with ";;" between the entries and "*"
  // for all files.
  EXPECT_EQ(prompt.fileFilters.back(), "WAV Sound (*.wav);;All Files (*)");
  // Nothing reaches the settings before Apply.
  EXPECT_EQ(ST().OutlookConfig->ModerateRisk->Color, 65280);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(ST().OutlookConfig->ModerateRisk->Color, 65536 * 255);
  EXPECT_EQ(ST().OutlookConfig->ModerateRisk->AlertSound, "/sounds/moderate.wav");
}

TEST_F(StormProductPagesTest, StylePagePicture) {
  auto& tornado = *ST().WarningConfig->Tornado;
  tornado.Color = 255;
  tornado.BorderWidth = 2;
  tornado.Transparency = 40;
  tornado.ShowLabel = true;
  tornado.ShowDirection = true;
  tornado.AlertSound = "/home/user/nimbrel/sounds/tornado.wav";
  ST().MDConfig->SevereWatch->Color = 65535;
  ST().MDConfig->SevereWatch->Transparency = 0;
  auto form = Open();
  // The other tests work on a form that is never shown; a picture needs it on screen and laid out.
  form->show();
  for (int page : {7, 8, 23}) {
    QTreeWidgetItem* node = form->Node(ConfigForm::NodeNumber(page));
    form->ConfigTree()->setCurrentItem(node);
    // Emitted by hand because selecting an item in code is not a click, and the page follows the
    // click.
    emit form->ConfigTree()->itemClicked(node, 0);
    QApplication::processEvents();
    ExpectPageShown(*form, page, "ConfigForm-page" + std::to_string(page) + ".png");
  }
}

}  // namespace
}  // namespace NBRClient::Testing
