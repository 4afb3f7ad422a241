// The settings dialogs as the main window opens them.
#include "SettingsDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>

#include <unistd.h>

#include "CityWindow.h"
#include "Console.h"
#include "DownloadController.h"
#include "Error.h"
#include "Fixture.h"
#include "MapManager.h"
#include "PTAboutForm.h"
#include "QueueManager.h"
#include "QueuePane.h"
#include "QueueWindow.h"
#include "SAPManager.h"
#include "SplashForm.h"
#include "SummaryPanes.h"
#include "TerminationRequest.h"

namespace NBRClient::Testing {
namespace {

// Drives the settings dialogs from the main window's commands and the Show functions, with no user
// at the screen. A dialog about to open is handed to a callback on the shared prompt, which plays
// the user: it clicks, records what opened and returns the dialog's result. Checks then read the
// recorded order, the settings, the queue and the console. Tests that need the real window
// factories register them, move them into MakeGlobal, call SetUpPerimeters again and only then ask
// for the form. Later tests cover shutting down with a dialog open, silence after unloading, and
// labels that must not read markup.
class SettingsDialogsTest : public MainFormTest {
 protected:
  // The base set-up has to come first, because SetUpPerimeters writes through the global object
  // and reads the settings store.
  void SetUp() override {
    MainFormTest::SetUp();
    SetUpPerimeters();
  }
  // It fills in whatever object `global` points to at the time of the call, so a test that calls
  // MakeGlobal itself has to call this again afterwards.
  void SetUpPerimeters() {
    global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
    // The collection starts empty, which lets the perimeter editor's test expect a count of
    // exactly 1 after adding one.
    global->g_SAPManager->PerimeterCollection(std::make_shared<NBRSAP::PerimeterCollection>());
  }
};

TEST_F(SettingsDialogsTest, SettingsCommandsOpenTheConfigurationOnTheirPages) {
  WindowFactories windows;
  // Registration has to come before the move into MakeGlobal; after that the local `windows` holds
  // nothing to rely on.
  RegisterSettingsWindows(windows);
  MakeGlobal(std::move(windows));
  SetUpPerimeters();
  MainForm& form = Form();
  std::vector<std::string> shown;
  prompt->onModal = [&](QDialog& dialog) {
    // The configuration dialog is recorded by its page number and other dialogs by object name, so
    // one list checks both which dialog a command opened and on which page.
    if (auto* config = dynamic_cast<ConfigForm*>(&dialog))
      shown.push_back(std::to_string(config->CurrentPage()));
    else
      shown.push_back(dialog.objectName().toStdString());
    return QDialog::Rejected;
  };
  for (const char* command : {"SettingsApplication", "SettingsStormTracking", "GPSConfigure", "SettingsSAP",
                              "SettingsCustomLayers", "PosTrackSettings"})
    form.dsMain.Command(command)->trigger();
  // The entries follow the order of the commands above: the first three open the configuration on
  // pages 0, 6 and 3, the last three open dialogs of their own.
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "6", "3", "SAPConfigForm", "CustomLayersForm", "PosTrackConfig"}));
  EXPECT_NE(ConsoleText().find("Opening Configuration..."), std::string::npos);
}

TEST_F(SettingsDialogsTest, ThePerimeterEditorPicksCitiesFromTheCityList) {
  WriteText(folder / "cities.xml",
            "<cities><city title=\"Norman\" latitude=\"35.2226\" longitude=\"-97.4395\"/></cities>");
  global->g_ConfigurationManager->AppConfig->CityFile = (folder / "cities.xml").string();
  // The perimeter file is pointed into the test's own folder, so the save made by the OK click
  // lands where the last check looks for it.
  global->g_ConfigurationManager->PerimeterConfig->Filepath = (folder / "perimeters.config").string();
  MainForm& form = Form();
  std::vector<QString> opened;
  // This callback is entered again from within itself: a click on a button that opens a dialog
  // returns only when that inner dialog has been answered. The nesting runs configuration,
  // perimeter list, perimeter editor, city picker, so each OK click comes after the inner dialog
  // has delivered its result.
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    if (auto* config = dynamic_cast<ConfigForm*>(&dialog)) {
      // findChild searches the whole widget tree, so the button is found by its object name
      // whichever page is showing.
      config->findChild<QPushButton*>("PerimeterSettingsButton")->click();
    } else if (auto* list = dynamic_cast<SAPConfigForm*>(&dialog)) {
      list->AddButton()->click();
      list->OKButton()->click();
    } else if (auto* editor = dynamic_cast<SAPPerimeterConfigForm*>(&dialog)) {
      editor->CityButton()->click();
      editor->OKButton()->click();
    } else if (auto* picker = dynamic_cast<CityWindow*>(&dialog)) {
      QTreeWidgetItem* norman = picker->CityList->topLevelItem(0);
      // The signal is emitted directly in place of a mouse click, so the picker need not be
      // visible. Item 0 is Norman, the one city in the file.
      emit picker->CityList->itemClicked(norman, 0);
    }
    return QDialog::Accepted;
  };
  ShowConfigForm(form, 41);
  EXPECT_EQ(opened, (std::vector<QString>{"ConfigForm", "SAPConfigForm", "SAPPerimeterConfigForm", "CityWindow"}));
  const auto& perimeters = *global->g_SAPManager->PerimeterCollection();
  // The count is asserted because the next lines dereference the item. The collection counts from
  // 1, so with one perimeter it is Item(1).
  ASSERT_EQ(perimeters.Count(), 1);
  EXPECT_EQ(perimeters.Item(1)->Latitude, 35.2226);
  EXPECT_EQ(perimeters.Item(1)->Longitude, -97.4395);
  EXPECT_TRUE(std::filesystem::exists(folder / "perimeters.config"));
}

TEST_F(SettingsDialogsTest, OneClickOnACityFillsTheProfileAndHidesThePicker) {
  WriteText(folder / "cities.xml",
            "<cities><city title=\"Norman\" latitude=\"35.2226\" longitude=\"-97.4395\"/></cities>");
  global->g_ConfigurationManager->AppConfig->CityFile = (folder / "cities.xml").string();
  MainForm& form = Form();
  std::vector<QString> opened;
  // Starts as true so that the test fails if the callback never reaches the picker.
  bool pickerShownAfterClick = true;
  QString lat, lon;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    if (auto* profile = dynamic_cast<PosTrackConfig*>(&dialog)) {
      // The click returns only after the nested picker has been answered, so the two texts read
      // next already hold the chosen city.
      profile->CityButton()->click();
      lat = profile->LatText()->text();
      lon = profile->LonText()->text();
    } else if (auto* picker = dynamic_cast<CityWindow*>(&dialog)) {
      // The callback has to show the picker itself; otherwise isVisible would be false whatever
      // the click did, and the check for hiding would prove nothing.
      picker->show();
      emit picker->CityList->itemClicked(picker->CityList->topLevelItem(0), 0);
      pickerShownAfterClick = picker->isVisible();
    }
    // The picker is answered with Rejected as well, yet the coordinates are expected in the
    // profile: the click on the city makes the choice, not the dialog's result.
    return QDialog::Rejected;
  };
  ShowPosTrackConfig(form);
  EXPECT_EQ(opened, (std::vector<QString>{"PosTrackConfig", "CityWindow"}));
  EXPECT_EQ(lat, "35.2226");
  EXPECT_EQ(lon, "-97.4395");
  EXPECT_FALSE(pickerShownAfterClick);
}

TEST_F(SettingsDialogsTest, TheIntroductionOpensTheProfileAndTheProfileReachesTheQueue) {
  MainForm& form = Form();
  // The catalog pane may have made the product's map and entry already.
  auto product = global->g_MapManager->MapCollection()->Item("STPosTrack");
  if (!product) {
    product = std::make_shared<NBRMap::Map>();
    product->ID = "STPosTrack";
    global->g_MapManager->MapCollection()->Add(product, "STPosTrack");
  }
  product->DownloadInterval = 5;
  auto entry = global->g_QueueManager->Item("STPosTrack");
  if (!entry) {
    entry = std::make_shared<NBRMap::Map>();
    entry->ID = "STPosTrack";
    global->g_QueueManager->Add(entry, "STPosTrack");
  }
  // Zero is the starting point for the last check: any other value there shows that saving the
  // profile reached this queue entry.
  entry->LastUpdated = 0;
  std::vector<QString> opened;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    if (auto* intro = dynamic_cast<PTAboutForm*>(&dialog)) intro->Command1()->click();
    if (auto* profile = dynamic_cast<PosTrackConfig*>(&dialog)) {
      profile->PositionTrackingCheck()->setChecked(false);
      profile->OKButton()->click();
    }
    // Passes on the result the clicked button gave the dialog, so the calling code sees the same
    // answer as from a user.
    return dialog.result();
  };
  ShowPTAboutForm(form);
  EXPECT_EQ(opened, (std::vector<QString>{"PTAboutForm", "PosTrackConfig"}));
  // The profile's own tick wins over the introduction's.
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "PositionReporting"), "0");
  EXPECT_NE(entry->LastUpdated, 0);
}

// The queue's position feed waits for the introduction's answer: it is told once however the
// window goes, so the feed never waits for a window that is gone.
TEST_F(SettingsDialogsTest, WhoeverWaitsForTheIntroductionIsToldOnceHoweverItGoes) {
  MainForm& form = Form();
  const struct {
    const char* how;
    std::function<void(QDialog&, std::function<void(int)>)> open;
  } cases[] = {
      {"closed with an answer", [](QDialog&, std::function<void(int)> closed) { closed(QDialog::Rejected); }},
      {"destroyed without an answer", [](QDialog& dialog, std::function<void(int)>) { delete &dialog; }},
      {"never shown", [](QDialog&, std::function<void(int)>) {
         Platform::Raise(Platform::InvalidArgument, "Test", "the window cannot be shown");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    prompt->onOpen = c.open;
    // Counted afresh for each case. A count of 0 would leave the queue's feed waiting for good; 2
    // would mean that, say, both the closing and the destruction reported.
    int told = 0;
    ShowPTAboutForm(form, nullptr, [&told] { ++told; });
    // No event loop runs here, so windows released with deleteLater would stay alive. Delivering
    // the deferred deletions now lets the next checks see the final state, and keeps a late
    // callback from touching `told` after its iteration has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(form.findChildren<PTAboutForm*>().isEmpty()) << "the window was left behind";
  }
  prompt->onOpen = nullptr;
}

// A termination request while a modal dialog is open runs the shut-down saves and ends the
// program's loop. The dialog here is the position-tracking introduction the queue opens for a
// due position feed; the shut-down closes a map window, which takes its map off the queue,
// and from then on no download starts and no dialog opens that would hold the exit.
TEST_F(SettingsDialogsTest, ATerminationRequestFromAModalDialogSavesAndEnds) {
  global->g_DownloadController = std::make_shared<NBRDownload::DownloadController>();
  OpenDemoMap({"Plains"});
  MainForm& form = Form();
  ASSERT_TRUE(form.findChild<QueueWindow*>());
  // The map's own download is not due; the position feed is.
  global->g_QueueManager->Item("Plains")->LastUpdated = Platform::SystemClock::Instance().LocalNow();
  const std::shared_ptr<NBRMap::Map> product = global->g_MapManager->MapCollection()->Item("STPosTrack");
  ASSERT_TRUE(product);  // the storm products are in every catalog
  const auto errors = global->g_ErrorController;  // the shut-down releases the global's
  // The handler has to be in place before the signal is sent, since the default action of SIGTERM
  // would end the test process itself.
  ASSERT_TRUE(OnTerminationRequest(&form, [&form] { EndAfterSaves(&form); }));
  std::vector<std::string> opened;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName().toStdString());
    // The timer fires inside the loop that exec starts below, so the signal arrives while the
    // dialog is really open. Only the first dialog sends it; a second one would merely be recorded
    // and fail the check on `opened`.
    if (opened.size() == 1) QTimer::singleShot(0, &dialog, [] { ::kill(::getpid(), SIGTERM); });
    return dialog.exec();
  };
  bool hung = false;
  // A guard against a hang, not a measure: ending the loops from here frees the test.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&hung] {
    hung = true;
    QCoreApplication::exit(1);
  });
  guard.start(20000);
  // Queued from a zero timer so that the feed falls due once the main loop is running. The entry
  // is a copy of the catalog's product, so setting its time to 0 leaves the product itself
  // unchanged.
  QTimer::singleShot(0, &form, [this, product] {
    auto entry = std::make_shared<NBRMap::Map>(*product);
    entry->LastUpdated = 0;
    global->g_QueueManager->Add(entry, "STPosTrack");
  });
  const int rc = QApplication::exec();
  EXPECT_FALSE(hung);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(opened, std::vector<std::string>{"PTAboutForm"});
  EXPECT_TRUE(form.Unloaded());
  EXPECT_TRUE(std::filesystem::exists(folder / "app.config"));
  // Read through the pointer kept earlier, because the global no longer holds the error controller
  // at this point.
  const std::string console = errors->GetConsole()->GetOutput();
  EXPECT_NE(console.find("Unloading \"Plains\"..."), std::string::npos) << console;
  EXPECT_NE(console.find("Unload complete."), std::string::npos) << console;
}

// Once the main window has begun to unload, nothing asks the user anything: no settings
// dialog, no window of the Help menu, no file dialog, no question and no notice.
TEST_F(SettingsDialogsTest, NothingIsShownOnceTheMainWindowUnloads) {
  WindowFactories windows;
  RegisterSettingsWindows(windows);
  MakeGlobal(std::move(windows));
  SetUpPerimeters();
  MainForm& form = Form();
  // Unloading is called directly and the form object stays alive, so its commands can still be
  // triggered below.
  form.Form_Unload();
  for (const char* command : {"SettingsApplication", "SettingsSAP", "SettingsCustomLayers", "PosTrackSettings",
                              "HelpAbout", "HelpGettingStarted", "FileOpen", "FileSaveAs"})
    form.dsMain.Command(command)->trigger();
  ShowPTAboutForm(form);
  // With nobody to ask, the answer has to be no.
  EXPECT_FALSE(form.prompt().AskYesNo(&form, "Nimbrel", "Still there?"));
  form.prompt().Inform(&form, "Nimbrel", "Goodbye");
  EXPECT_EQ(prompt->modals, std::vector<QString>{});
  EXPECT_EQ(prompt->fileFilters, std::vector<QString>{});
  EXPECT_EQ(prompt->questions, std::vector<QString>{});
  EXPECT_EQ(prompt->notices, std::vector<QString>{});
}

// The labels of a window that would read their text as markup; the about box's link is markup
// of our own, with the address escaped.
std::vector<std::string> LabelsReadingMarkup(const QWidget& window) {
  std::vector<std::string> found;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    // Only an explicit PlainText passes. The QLabel default, AutoText, is reported too, because Qt
    // then guesses from the text whether it is markup.
    if (label->textFormat() == Qt::PlainText) continue;
    if (label->textFormat() == Qt::RichText && label->objectName() == "lblLink") continue;
    found.push_back(window.metaObject()->className() + std::string(": ") + label->objectName().toStdString() +
                    " \"" + label->text().toStdString() + "\"");
  }
  return found;
}

// Outside text named as markup (a map, a station, a perimeter, a city, a console line) shows
// as the characters it is, in every label of the main window, the queue pane and the dialogs.
TEST_F(SettingsDialogsTest, EveryLabelShowsOutsideTextLiterally) {
  const std::string markup = "<img src=\"" + (folder / "x.png").string() + "\"><b>x</b>";
  // The same text as `markup`, escaped for an XML attribute: `<b>` is written as `&lt;b&gt;`, and
  // the parser turns it back into `<b>`. Both constants must describe the same string, or the
  // exact comparisons below fail.
  const std::string attribute = "&lt;img src=&quot;" + (folder / "x.png").string() + "&quot;&gt;&lt;b&gt;x&lt;/b&gt;";
  WriteText(folder / "catalogs" / "mine.nbr",
            "<catalog title=\"" + attribute + "\" lastupdated=\"6/1/2024 3:04:05 PM\" version=\"2.0\" checked=\"1\">"
            "<folder title=\"" + attribute + "\" checked=\"1\"><map title=\"" + attribute +
                "\" lastupdated=\"12:00:00 AM\" id=\"Mine\" url=\"http://127.0.0.1:9/m.png\" username=\"\" "
                "password=\"\" checked=\"1\" downloadinterval=\"30\" animationframes=\"1\" headers=\"\" xmin=\"-100\" "
                "xmax=\"-90\" ymin=\"30\" ymax=\"40\" legend=\"\"/></folder></catalog>");
  WriteText(folder / "cities.xml", "<cities><city title=\"" + attribute + "\" latitude=\"35\" longitude=\"-97\"/></cities>");
  WindowFactories windows;
  RegisterSettingsWindows(windows);
  AddSummaryPanes(windows);
  MakeGlobal(std::move(windows));
  SetUpPerimeters();
  auto perimeter = std::make_shared<NBRSAP::Perimeter>();
  perimeter->Label = markup;
  global->g_SAPManager->PerimeterCollection()->Add(perimeter);
  auto& app = *global->g_ConfigurationManager->AppConfig;
  app.DefaultCatalog = (folder / "catalogs" / "mine.nbr").string();
  app.CityFile = (folder / "cities.xml").string();
  MainForm& form = Form();
  // Makes sure the handwritten catalog and city file raised no error on the console; otherwise the
  // labels might be checked without the outside text in them.
  ASSERT_EQ(ConsoleText().find(" *** "), std::string::npos) << ConsoleText();

  WriteLine(markup);
  QApplication::processEvents();
  EXPECT_EQ(form.Panel("Status")->text().toStdString(), " " + markup);
  std::unique_ptr<QWidget> queuePane(MakeQueueWindow(form));
  auto& queue = dynamic_cast<QueueWindow&>(*queuePane);
  queue.DownloadMap(global->g_MapManager->MapCollection()->Item("Mine"));
  EXPECT_EQ(queue.Label()->text().toStdString(), "Downloading " + markup + "...");

  std::vector<std::string> found = LabelsReadingMarkup(form);
  const auto add = [&found](const QWidget& window) {
    for (std::string& label : LabelsReadingMarkup(window)) found.push_back(std::move(label));
  };
  add(queue);
  std::vector<QString> opened;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    dialog.show();
    // Collected after the show, so that labels filled in while the dialog appears are included.
    add(dialog);
    return QDialog::Rejected;
  };
  for (const char* command : {"SettingsApplication", "SettingsSAP", "SettingsCustomLayers", "PosTrackSettings", "HelpAbout"})
    form.dsMain.Command(command)->trigger();
  ShowPTAboutForm(form);
  // Five commands and the introduction make six. Without this count, a dialog that failed to open
  // would pass as having no offending labels.
  EXPECT_EQ(opened.size(), 6u);
  CityWindow cities(folder / "cities.xml");
  add(cities);
  SplashForm splash(app, *prompt);
  add(splash);
  // The offending labels are joined into one text so that a failure names each window and label at
  // once.
  std::string list;
  for (const std::string& label : found) list += label + "\n";
  EXPECT_TRUE(found.empty()) << list;
  form.wndConsoleWindow->hide();
  EXPECT_TRUE(Grab(form).save(PicturePath("MainFormMarkupAsText.png")));
}

}  // namespace
}  // namespace NBRClient::Testing
