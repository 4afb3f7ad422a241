/*
 * Checks the city picker, about box, tutorial and disclaimer by building each window directly,
 * reading its widgets and firing its signals or handlers, with no main window involved. The window
 * tests take the program folder, prompt and settings from the shared fixture. A file or setting
 * that a window depends on is put in place before that window is constructed, so changed input
 * calls for a new window. The Target test at the end needs no fixture.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "AboutForm.h"
#include "AppConfig.h"
#include "CityWindow.h"
#include "Fixture.h"
#include "GettingStartedForm.h"
#include "ProgramVersion.h"
#include "SplashForm.h"
#include "Target.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

class SmallWindowsTest : public ProgramFolderTest {};

TEST_F(SmallWindowsTest, CityPickerListsTheCitiesInDocumentOrder) {
  // Four elements give three rows: the town is skipped although it has coordinates, Amarillo is
  // listed without a state, and "&amp;" comes back as "&".
  WriteText(folder / "cities.xml",
            "<cities><city title=\"Norman\" latitude=\"35.2226\" longitude=\"-97.4395\" state=\"OK\"/>"
            "<town title=\"Not a city\" latitude=\"1\" longitude=\"2\"/>"
            "<city title=\"Amarillo\" latitude=\"35.222\" longitude=\"-101.8313\"/>"
            "<city title=\"Wichita &amp; Co\" latitude=\"37.6872\" longitude=\"-97.3301\"/></cities>");
  CityWindow window(folder / "cities.xml");
  EXPECT_EQ(window.windowTitle(), "City Picker");
  // This has to be an ASSERT: topLevelItem returns null past the last row, and the lines below
  // dereference it.
  ASSERT_EQ(window.CityList->topLevelItemCount(), 3);
  const QStringList titles = {"Norman", "Amarillo", "Wichita & Co"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window.CityList->topLevelItem(i)->text(0), titles[i]);
  // Coordinates are compared as text, so the digits must appear as the file wrote them.
  EXPECT_EQ(window.CityList->topLevelItem(0)->text(1), "35.2226");
  EXPECT_EQ(window.CityList->topLevelItem(0)->text(2), "-97.4395");
  EXPECT_TRUE(window.Notice()->isHidden());
  // A double click on a row hides the window.
  window.show();
  // Emitting the signal spares the test from finding the row's position on screen. The window has
  // to be visible first, or the check below would pass without the handler doing anything.
  emit window.CityList->itemDoubleClicked(window.CityList->topLevelItem(1), 0);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(SmallWindowsTest, CityPickerSaysWhatItCouldNotRead) {
  CityWindow missing(folder / "none.xml");
  EXPECT_EQ(missing.CityList->topLevelItemCount(), 0);
  EXPECT_FALSE(missing.Notice()->isHidden());

  // Norman has no longitude, so it is the one entry counted in the notice, while Enid is still
  // listed.
  WriteText(folder / "cities.xml", "<cities><city title=\"Norman\" latitude=\"35.2\"/>"
                                   "<city title=\"Enid\" latitude=\"36.4\" longitude=\"-97.9\"/></cities>");
  CityWindow partial(folder / "cities.xml");
  EXPECT_EQ(partial.CityList->topLevelItemCount(), 1);
  EXPECT_TRUE(partial.Notice()->text().contains("1 entries"));
}

TEST_F(SmallWindowsTest, AboutShowsTheVersionAndOpensTheSiteFromItsLink) {
  AboutForm about("Test Edition", "http://127.0.0.1:8/", *prompt);
  EXPECT_EQ(about.windowTitle(), "About Nimbrel");
  EXPECT_EQ(about.lblVersion()->text().toStdString(), "Version " + ProgramVersion::Full() + " Test Edition");
  about.show();
  EXPECT_TRUE(about.grab().save(PicturePath("AboutForm.png")));
  emit about.lblLink()->linkActivated("http://127.0.0.1:8/");
  // The prompt records the address it was asked to open. Comparing the whole list also proves that
  // it was asked only once.
  EXPECT_EQ(prompt->urls, std::vector<QString>{"http://127.0.0.1:8/"});
  // A click on the background closes it.
  QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(SmallWindowsTest, TutorialShowsTheShippedPage) {
  GettingStartedForm tutorial("Test Edition", folder);
  EXPECT_EQ(tutorial.windowTitle(), "Nimbrel Test Edition - Getting Started Tutorial");
  EXPECT_TRUE(tutorial.Browser()->toPlainText().contains("Getting Started with Nimbrel"));
  // The first step tells how a map is queued and how it is opened.
  const QString text = tutorial.Browser()->toPlainText();
  EXPECT_TRUE(text.contains("Tick a map to add it to the download queue")) << text.toStdString();
  EXPECT_TRUE(text.contains("double-click it to open it in its own window")) << text.toStdString();
  tutorial.show();
  QApplication::processEvents();
  EXPECT_EQ(tutorial.Status()->currentMessage(), " Ready.");
  // A resize lays the page out again: loading while it does, then ready.
  tutorial.resize(640, 480);
  // Read before events run again: the resize sets the loading text at once, and the pending events
  // bring back the ready text.
  EXPECT_EQ(tutorial.Status()->currentMessage(), " Loading...");
  QApplication::processEvents();
  EXPECT_EQ(tutorial.Status()->currentMessage(), " Ready.");
  EXPECT_TRUE(tutorial.grab().save(PicturePath("GettingStartedForm.png")));
  // A page in the program folder takes the place of the built-in one.
  WriteText(folder / "help" / "quickstart.html", "<html><body><p>Local tutorial</p></body></html>");
  GettingStartedForm local("Test Edition", folder);
  EXPECT_TRUE(local.Browser()->toPlainText().contains("Local tutorial"));
  // This window is neither shown nor given events, so it must already be ready when its
  // constructor returns.
  EXPECT_EQ(local.Status()->currentMessage(), " Ready.");
}

TEST_F(SmallWindowsTest, DisclaimerTicksItsBoxFromTheUserSettingAndStoresTheAnswer) {
  NBRConfig::AppConfig app;
  app.Splash = true;
  {
    SplashForm splash(app, *prompt);
    EXPECT_EQ(splash.lblVersion->text().toStdString(), "Version " + ProgramVersion::MajorMinor());
    EXPECT_EQ(splash.lblVersionShadow->text(), splash.lblVersion->text());
    EXPECT_EQ(splash.cmdAgree->text(), "I Agree");
    EXPECT_EQ(splash.cmdQuit->text(), "Quit");
    EXPECT_EQ(splash.Label1->text(), "Do not show this screen in the future");
    splash.show();
    EXPECT_FALSE(splash.chkDoNotShow->isChecked());
    EXPECT_TRUE(splash.grab().save(PicturePath("SplashForm.png")));
    splash.cmdAgree_Click();
    // The box and the flag are opposites: agreeing with the box unticked leaves Splash true.
    EXPECT_TRUE(app.Splash);
    EXPECT_EQ(splash.result(), QDialog::Accepted);
  }
  settings->Set("NBRClient", "AppData", "SplashShow", "False");
  SplashForm splash(app, *prompt);
  splash.show();
  // app.Splash is still true here, so the tick can only come from the stored "False". Agreeing
  // then turns the flag off.
  EXPECT_TRUE(splash.chkDoNotShow->isChecked());
  splash.cmdAgree_Click();
  EXPECT_FALSE(app.Splash);
  // Escape does not leave the disclaimer.
  splash.open();
  // Agreeing closed the dialog, so it is opened again first. QDialog calls reject() for Escape,
  // which makes this call equal to the key press.
  splash.reject();
  EXPECT_TRUE(splash.isVisible());
}

TEST(TargetTest, StartsWithoutATarget) {
  Target target;
  EXPECT_EQ(target.Description(), "");
  EXPECT_EQ(target.latitude(), 0);
  EXPECT_EQ(target.longitude(), 0);
  // Each accessor name is overloaded: without an argument it reads, with one it writes.
  target.Description("Unknown");
  target.latitude(35.2);
  target.longitude(-97.4);
  EXPECT_EQ(target.Description(), "Unknown");
  EXPECT_DOUBLE_EQ(target.latitude(), 35.2);
  EXPECT_DOUBLE_EQ(target.longitude(), -97.4);
}

}  // namespace
}  // namespace NBRClient::Testing
