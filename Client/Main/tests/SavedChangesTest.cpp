// The user's changes to the files the client writes back, in the real client from its start to
// its exit: a touch or the same bytes renamed in is no change, so the change is written; where
// another program really changed the file, nothing is written over it, this session's version
// is kept whole beside it, and the user is told in the window they acted in, or, for the exit's
// saves, at the next start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ConfigForm.h"
#include "CustomLayersConfigForm.h"
#include "CustomLayersForm.h"
#include "DocumentForm.h"
#include "FileNotices.h"
#include "LayerCollection.h"
#include "SAPConfigForm.h"
#include "SAPManager.h"
#include "SAPPerimeterConfigForm.h"
#include "SettingsDialogs.h"
#include "StartupFixture.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// The test's prompt, which also says over which window each message was shown, and can show
// the messages that hold nothing as the desktop does, for a picture.
class SeeingPrompt : public TestPrompt {
 public:
  std::vector<QWidget*> warnedOver, notifiedOver;
  bool showNotices = false;

  void Warn(QWidget* parent, const QString& title, const QString& text) override {
    warnedOver.push_back(parent);
    TestPrompt::Warn(parent, title, text);
  }
  void Notify(QWidget* parent, const QString& title, const QString& text) override {
    notifiedOver.push_back(parent);
    TestPrompt::Notify(parent, title, text);
    if (showNotices) desktop_.Notify(parent, title, text);
  }

 private:
  DesktopPrompt desktop_;
};

// A file another program left with the same bytes: touched, or written anew and renamed in.
enum class SameBytes { Touched, RenamedIn };

void LeaveWithTheSameBytes(const fs::path& file, SameBytes how) {
  if (how == SameBytes::Touched) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
    return;
  }
  const fs::path fresh = file.string() + ".new";
  WriteText(fresh, ReadText(file));
  fs::rename(fresh, file);
}

class SavedChangesTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    prompt = seeing;
    RegisterSettingsWindows(windows);
  }
  // Empties the program folder between two rows of a table.
  void EmptyFolder() {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }

  std::shared_ptr<SeeingPrompt> seeing = std::make_shared<SeeingPrompt>();
};

// A file touched or renamed in with the same bytes while the client runs; the session changed a
// value of the settings and added a custom layer, and the exit writes both.
TEST_F(SavedChangesTest, AFileLeftWithTheSameBytesTakesTheExitsSave) {
  struct Row {
    const char* file;
    SameBytes how;
  };
  for (const Row& row : {Row{"app.config", SameBytes::Touched}, Row{"app.config", SameBytes::RenamedIn},
                         Row{"layers.xml", SameBytes::Touched}, Row{"layers.xml", SameBytes::RenamedIn}}) {
    SCOPED_TRACE(std::string(row.file) + (row.how == SameBytes::Touched ? ", touched" : ", renamed in"));
    EmptyFolder();
    SeedFolder();
    AgreeAtDisclaimer(true);
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    global->g_ConfigurationManager->AppConfig->MaxShapes = 4321;
    auto layer = std::make_shared<NBRMap::Layer>();
    layer->Title = "Storm shelters";
    layer->Filepath = (folder / "data" / "shelters.shp").string();
    layer->IsActive = true;
    global->g_MapManager->LayerCollection()->Add(layer);
    LeaveWithTheSameBytes(folder / row.file, row.how);
    Exit();
    EXPECT_NE(ReadText(folder / "app.config").find("<maxshapes>4321</maxshapes>"), std::string::npos);
    EXPECT_NE(ReadText(folder / "layers.xml").find("<title>Storm shelters</title>"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / (std::string(row.file) + ".unsaved")));
    EXPECT_FALSE(fs::exists(UnseenNoticesFile(folder)));
  }
}

// Settings > Storm Alert Perimeters..., "Sound audible alarms on alert" unticked, OK.
class PerimeterSettingsTest : public SavedChangesTest {
 protected:
  struct Outcome {
    bool accepted = false;
    bool shownAfterOK = false;
    QDialog* dialog = nullptr;
  };
  Outcome UntickTheAlarmAndOK() {
    Outcome outcome;
    prompt->onModal = [&outcome](QDialog& dialog) {
      auto& form = dynamic_cast<SAPConfigForm&>(dialog);
      form.show();
      outcome.dialog = &form;
      QObject::connect(&form, &QDialog::accepted, [&outcome] { outcome.accepted = true; });
      QCheckBox* alarm = form.findChild<QCheckBox*>("SoundAlarmCheck");
      EXPECT_TRUE(alarm && alarm->isChecked() && alarm->text() == "Sound audible alarms on alert");
      if (alarm) alarm->setChecked(false);
      form.OKButton()->click();
      outcome.shownAfterOK = form.isVisible();
      return form.result();
    };
    global->frmMain->dsMain.Command("SettingsSAP")->trigger();
    return outcome;
  }
  fs::path File() const { return folder / "perimeters.xml"; }
};

TEST_F(PerimeterSettingsTest, AfterATouchOKWritesTheChangeAndCloses) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  LeaveWithTheSameBytes(File(), SameBytes::Touched);
  const Outcome outcome = UntickTheAlarmAndOK();
  EXPECT_TRUE(outcome.accepted);
  EXPECT_FALSE(outcome.shownAfterOK);
  EXPECT_NE(ReadText(File()).find("<soundalarm>False</soundalarm>"), std::string::npos) << ReadText(File());
  EXPECT_EQ(prompt->warnings, std::vector<QString>{});
  EXPECT_FALSE(fs::exists(File().string() + ".unsaved"));
}

TEST_F(PerimeterSettingsTest, AfterAnotherProgramsChangeOKKeepsTheChangeBesideAndSaysSoInTheDialog) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const std::string theirs = Replaced(ReadText(File()), "label=\"Hays\"", "label=\"Hays City\"");
  WriteText(File(), theirs);
  const Outcome outcome = UntickTheAlarmAndOK();
  EXPECT_FALSE(outcome.accepted);
  EXPECT_TRUE(outcome.shownAfterOK) << "the dialog closed with the change not saved";
  ASSERT_EQ(prompt->warnings.size(), 1u);
  EXPECT_TRUE(prompt->warnings[0].contains("perimeters.xml.unsaved")) << prompt->warnings[0].toStdString();
  EXPECT_EQ(seeing->warnedOver, std::vector<QWidget*>{outcome.dialog});
  EXPECT_EQ(prompt->notifications, std::vector<QString>{});
  EXPECT_EQ(ReadText(File()), theirs);
  const std::string mine = ReadText(File().string() + ".unsaved");
  EXPECT_NE(mine.find("<soundalarm>False</soundalarm>"), std::string::npos) << mine;
  EXPECT_EQ(mine.find("Hays City"), std::string::npos) << mine;
}

// The exit's save of settings another program changed: both versions stay whole, and the next
// start says once, in a message that holds nothing, where this session's is.
TEST_F(SavedChangesTest, AnExitsSaveLeftUnwrittenIsToldOnceAtTheNextStart) {
  SeedFolder();
  AgreeAtDisclaimer(true);
  const fs::path file = folder / "app.config";
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  global->g_ConfigurationManager->AppConfig->MaxShapes = 4321;
  const std::string theirs = Replaced(ReadText(file), "<maxshapes>5000</maxshapes>", "<maxshapes>777</maxshapes>");
  WriteText(file, theirs);
  Exit();
  EXPECT_EQ(ReadText(file), theirs);
  EXPECT_NE(ReadText(folder / "app.config.unsaved").find("<maxshapes>4321</maxshapes>"), std::string::npos);
  EXPECT_EQ(prompt->notifications, std::vector<QString>{});
  EXPECT_EQ(prompt->warnings, std::vector<QString>{});

  seeing->showNotices = true;
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  ASSERT_EQ(prompt->notifications.size(), 1u);
  const QString told = prompt->notifications[0];
  EXPECT_TRUE(told.contains("'" + QString::fromStdString(file.string()) + "' was changed by another program"))
      << told.toStdString();
  EXPECT_TRUE(told.contains("this session's version is kept whole beside it as app.config.unsaved."))
      << told.toStdString();
  EXPECT_EQ(seeing->notifiedOver, std::vector<QWidget*>{global->frmMain.get()});
  QMessageBox* box = NoticeOverTheWindow(*global->frmMain, told.toStdString(), "SavedChangesToldAtTheNextStart.png");
  ASSERT_NE(box, nullptr);
  box->close();
  seeing->showNotices = false;
  Exit();
  EXPECT_NE(ReadText(file).find("<maxshapes>777</maxshapes>"), std::string::npos);

  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_EQ(prompt->notifications.size(), 1u);
}

// A change of the engine's port whose save is refused: the dialog stays, the engine is not
// restarted, and the download under way finishes from the engine that runs it.
TEST_F(SlowDownloadTest, AConnectionChangeNotSavedLeavesTheEngineAsItRuns) {
  ASSERT_NO_FATAL_FAILURE(StartTheSlowDownload());
  const fs::path file = folder / "app.config";
  const std::string theirs = Replaced(ReadText(file), "<maxshapes>5000</maxshapes>", "<maxshapes>777</maxshapes>");
  WriteText(file, theirs);
  NBRDownload::DownloadController& engine = *global->g_DownloadController;
  Console& console = *global->g_ErrorController->GetConsole();
  const std::int32_t running = engine.EngineProcessID();
  const std::size_t before = console.GetOutput().size();
  const std::string port = std::to_string(NBRDownloadTest::FreeUdpPort());
  bool accepted = false, shownAfterOK = false;
  prompt->onModal = [&](QDialog& dialog) {
    auto& form = dynamic_cast<ConfigForm&>(dialog);
    form.show();
    QObject::connect(&form, &QDialog::accepted, [&accepted] { accepted = true; });
    EXPECT_EQ(form.CurrentPage(), 2);
    form.findChild<QLineEdit*>("ConnUDPPortText")->setText(QString::fromStdString(port));
    EXPECT_TRUE(form.ConnectionChanged());
    EXPECT_FALSE(form.Apply());
    form.OKButton()->click();
    shownAfterOK = form.isVisible();
    return form.result();
  };
  ShowConfigForm(*global->frmMain, 2);
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(shownAfterOK);
  EXPECT_EQ(console.GetOutput().find("Restarting Download Engine", before), std::string::npos)
      << console.GetOutput().substr(before);
  EXPECT_EQ(engine.EngineProcessID(), running);
  ASSERT_EQ(prompt->warnings.size(), 2u);
  EXPECT_TRUE(prompt->warnings[0].contains("app.config.unsaved")) << prompt->warnings[0].toStdString();
  EXPECT_EQ(ReadText(file), theirs);
  EXPECT_NE(ReadText(file.string() + ".unsaved").find("<udpserverport>" + port + "</udpserverport>"),
            std::string::npos);
  ReleaseTheSlowMap();
  EXPECT_TRUE(RunUntil([&] { return console.GetOutput().find("Download complete.", before) != std::string::npos; },
                       20000))
      << console.GetOutput().substr(before);
  EXPECT_EQ(engine.EngineProcessID(), running);
  EXPECT_EQ(console.GetOutput().find("Download error", before), std::string::npos) << console.GetOutput().substr(before);
}

// A perimeter file that did not load whole at the start.
TEST_F(SavedChangesTest, APerimeterFileThatDidNotLoadWholeIsToldOnceAtTheStart) {
  const std::string perimeters = ReadText(kData / "perimeters.xml");
  struct Row {
    const char* name;
    std::string text;
  };
  for (const Row& row : {Row{"a word for a flag", Replaced(perimeters, "<soundalarm>True</soundalarm>",
                                                            "<soundalarm>Yes</soundalarm>")},
                         Row{"cut", perimeters.substr(0, perimeters.size() / 2)}}) {
    SCOPED_TRACE(row.name);
    EmptyFolder();
    SeedFolder();
    WriteText(folder / "perimeters.xml", row.text);
    prompt->notifications.clear();
    seeing->notifiedOver.clear();
    AgreeAtDisclaimer(true);
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    ASSERT_EQ(prompt->notifications.size(), 1u);
    const std::string told = prompt->notifications[0].toStdString();
    const std::string named = "perimeters.xml' did not load whole";
    EXPECT_NE(told.find(named), std::string::npos) << told;
    EXPECT_EQ(told.find(named, told.find(named) + 1), std::string::npos) << told;
    EXPECT_NE(told.find("it is kept as perimeters.xml.bad beside it"), std::string::npos) << told;
    EXPECT_EQ(seeing->notifiedOver, std::vector<QWidget*>{global->frmMain.get()});
    EXPECT_EQ(ReadText(folder / "perimeters.xml.bad"), row.text);
    Exit();
    EXPECT_EQ(prompt->notifications.size(), 1u);
    EXPECT_FALSE(fs::exists(UnseenNoticesFile(folder)));
  }
}

// The test's custom layers with a slip in the second of three (a zoom that is no number): the
// first alone loads.
std::string LayersWithASlip() {
  const auto layer = [](const std::string& title, const std::string& minzoom) {
    return "<layer active=\"True\">\n<title>" + title + "</title>\n<filepath>{app_path}/data/" + title +
           ".shp</filepath>\n<minzoom>" + minzoom + "</minzoom>\n<maxzoom>1E+15</maxzoom>\n<query></query>\n"
           "<render>outline</render>\n</layer>\n";
  };
  return Replaced(ReadText(kData / "layers.xml"), "</layers>", layer("Rivers", "near") + layer("Roads", "0") + "</layers>");
}

std::vector<std::string> LayerTitles(Global& global) {
  std::vector<std::string> titles;
  for (const auto& layer : *global.g_MapManager->LayerCollection()) titles.push_back(layer->Title);
  return titles;
}

// A custom-layers file with a slip through sessions that change no layer: each exit leaves the
// file, and the copy the first start kept of it, as they were, and each start tells the partial
// load again.
TEST_F(SavedChangesTest, ALayersFileWithASlipStaysAsItWasThroughSessionsThatChangeNoLayer) {
  SeedFolder();
  const std::string slipped = LayersWithASlip();
  const fs::path file = folder / "layers.xml";
  WriteText(file, slipped);
  const auto written = fs::last_write_time(file);
  AgreeAtDisclaimer(true);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    prompt->notifications.clear();
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    EXPECT_EQ(LayerTitles(*global), std::vector<std::string>{"Counties"});
    ASSERT_EQ(prompt->notifications.size(), 1u) << Notices();
    const std::string told = prompt->notifications[0].toStdString();
    EXPECT_NE(told.find("'" + file.string() + "' did not load whole"), std::string::npos) << told;
    EXPECT_NE(told.find("it is kept as layers.xml.bad beside it"), std::string::npos) << told;
    Exit();
    EXPECT_EQ(ReadText(file), slipped);
    EXPECT_EQ(fs::last_write_time(file), written);
    EXPECT_EQ(ReadText(folder / "layers.xml.bad"), slipped);
    for (const char* other : {"layers.xml.bad.1", "layers.xml.unsaved"}) EXPECT_FALSE(fs::exists(folder / other)) << other;
    EXPECT_FALSE(fs::exists(UnseenNoticesFile(folder)));
  }
}

// A layer added in Settings > Custom Layers... after a file with a slip is asked about, as a
// perimeter is: No writes nothing and the layer stays for the session, the exit keeping it
// beside the file; Yes writes the file without the layers that did not load, and the saves after
// that ask no more.
TEST_F(SavedChangesTest, ALayerAddedAfterALayersFileWithASlipIsSavedOnlyOnTheUsersWord) {
  SeedFolder();
  const fs::path lakes = folder / "data" / "lakes.shp";
  fs::create_directories(lakes.parent_path());
  for (const char* part : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
    fs::copy_file(kDemo / "data" / (std::string("lakes") + part), fs::path(lakes).replace_extension(part));
  const std::string slipped = LayersWithASlip();
  const fs::path file = folder / "layers.xml", copy = folder / "layers.xml.bad";
  WriteText(file, slipped);
  const auto addInTheDialog = [&](const std::string& title) {
    prompt->onModal = [&, title](QDialog& dialog) {
      if (auto* layer = dynamic_cast<CustomLayersConfigForm*>(&dialog)) {
        layer->TitleText()->setText(QString::fromStdString(title));
        layer->FileText()->setText(QString::fromStdString(lakes.string()));
        layer->OKButton()->click();
      } else if (auto* layers = dynamic_cast<CustomLayersForm*>(&dialog)) {
        layers->AddButton()->click();
        layers->OKButton()->click();
      }
      return dialog.result();
    };
    global->frmMain->dsMain.Command("SettingsCustomLayers")->trigger();
  };
  const std::string question =
      "Some layers of the custom layers file could not be read and are not listed here. They are kept in the copy of "
      "the file as it was, " + copy.string() + "; saving the changes made here writes the file without them. Save the "
      "custom layers file now?";
  AgreeAtDisclaimer(true);
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  std::size_t asked = prompt->questions.size();
  prompt->yesNoAnswers = {false};
  addInTheDialog("Lakes");
  ASSERT_EQ(prompt->questions.size(), asked + 1);
  EXPECT_EQ(prompt->questions.back().toStdString(), question);
  EXPECT_EQ(ReadText(file), slipped);
  EXPECT_EQ(LayerTitles(*global), (std::vector<std::string>{"Counties", "Lakes"}));
  EXPECT_EQ(prompt->warnings, std::vector<QString>{});
  Exit();
  EXPECT_EQ(ReadText(file), slipped);
  EXPECT_EQ(ReadText(copy), slipped);
  EXPECT_NE(ReadText(folder / "layers.xml.unsaved").find("<title>Lakes</title>"), std::string::npos);

  prompt->notifications.clear();
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  EXPECT_NE(Notices().find("'" + file.string() + "' did not load whole"), std::string::npos) << Notices();
  EXPECT_NE(Notices().find("this session's version is kept whole beside it as layers.xml.unsaved."), std::string::npos)
      << Notices();
  EXPECT_EQ(LayerTitles(*global), std::vector<std::string>{"Counties"});
  asked = prompt->questions.size();
  prompt->yesNoAnswers = {true};
  addInTheDialog("Lakes");
  ASSERT_EQ(prompt->questions.size(), asked + 1);
  EXPECT_EQ(prompt->questions.back().toStdString(), question);
  std::string saved = ReadText(file);
  EXPECT_NE(saved.find("<title>Lakes</title>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<title>Counties</title>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<title>Roads</title>"), std::string::npos) << saved;
  EXPECT_EQ(ReadText(copy), slipped);

  // The file written, nothing is left out any more.
  addInTheDialog("Ponds");
  EXPECT_EQ(prompt->questions.size(), asked + 1);
  EXPECT_NE(ReadText(file).find("<title>Ponds</title>"), std::string::npos);
  Exit();
  saved = ReadText(file);
  EXPECT_NE(saved.find("<title>Ponds</title>"), std::string::npos) << saved;
  EXPECT_EQ(prompt->warnings, std::vector<QString>{});
}

// A perimeter made on the map after the perimeter file was touched.
TEST_F(SavedChangesTest, APerimeterMadeOnTheMapAfterATouchIsInTheFile) {
  SeedFolder();
  SeedLastMap();
  ASSERT_EQ(Start(), Global::StartResult::Ready);
  const auto documents = global->frmMain->MapDocuments();
  ASSERT_EQ(documents.size(), 1u);
  auto* map = qobject_cast<DocumentForm*>(documents[0]);
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->bActive());
  const QPoint menu = map->GIS->MapToScreen({-97, 40});
  map->mMenuPointX = menu.x();
  map->mMenuPointY = menu.y();
  const fs::path file = folder / "perimeters.xml";
  LeaveWithTheSameBytes(file, SameBytes::Touched);
  prompt->onModal = [](QDialog& dialog) {
    auto& editor = dynamic_cast<SAPPerimeterConfigForm&>(dialog);
    editor.findChild<QLineEdit*>("PerimeterNameText")->setText("Farm");
    editor.OKButton()->click();
    return editor.result();
  };
  Console& console = *global->g_ErrorController->GetConsole();
  const std::size_t before = console.GetOutput().size();
  global->frmMain->dsMain.Command("GISCreateSAP")->trigger();
  const std::string said = console.GetOutput().substr(before);
  EXPECT_NE(said.find("Perimeter created."), std::string::npos) << said;
  EXPECT_NE(ReadText(file).find("label=\"Farm\""), std::string::npos);
  EXPECT_EQ(prompt->warnings, std::vector<QString>{});
  EXPECT_FALSE(fs::exists(file.string() + ".unsaved"));
}

// app.config names the perimeter, custom-layers and catalog files relatively, as a user writes
// them: whichever folder the client is started from, they are the files in the program folder,
// read there and saved there; nothing is read from or written into the working folder, and the
// names stay in app.config as the user wrote them.
TEST_F(SavedChangesTest, AFileTheSettingsNameRelativelyIsTheFileInTheProgramFolderFromAnyWorkingFolder) {
  const fs::path lakes = folder / "data" / "lakes.shp";
  // Settings > Custom Layers..., a layer added; Settings > Storm Alert Perimeters..., one added.
  const auto addALayerAndAPerimeter = [&](QDialog& dialog) {
    if (auto* layer = dynamic_cast<CustomLayersConfigForm*>(&dialog)) {
      layer->TitleText()->setText("Lakes");
      layer->FileText()->setText(QString::fromStdString(lakes.string()));
      layer->OKButton()->click();
    } else if (auto* layers = dynamic_cast<CustomLayersForm*>(&dialog)) {
      layers->AddButton()->click();
      layers->OKButton()->click();
    } else if (auto* editor = dynamic_cast<SAPPerimeterConfigForm*>(&dialog)) {
      editor->findChild<QLineEdit*>("PerimeterNameText")->setText("Farm");
      editor->OKButton()->click();
    } else if (auto* perimeters = dynamic_cast<SAPConfigForm*>(&dialog)) {
      perimeters->AddButton()->click();
      perimeters->OKButton()->click();
    }
    return dialog.result();
  };
  SeedFolder();
  fs::create_directories(lakes.parent_path());
  for (const char* part : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
    fs::copy_file(kDemo / "data" / (std::string("lakes") + part), fs::path(lakes).replace_extension(part));
  const std::vector<std::string> names = {"<filepath>perimeters.xml</filepath>", "<filepath>./layers.xml</filepath>",
                                          "<defaultcatalog>catalogs/demo.nbr</defaultcatalog>"};
  std::string config = ReadText(folder / "app.config");
  config = Replaced(config, "<filepath>{app_path}/perimeters.xml</filepath>", names[0]);
  config = Replaced(config, "<filepath>{app_path}/layers.xml</filepath>", names[1]);
  config = Replaced(config, "<defaultcatalog>{app_path}/catalogs/demo.nbr</defaultcatalog>", names[2]);
  WriteText(folder / "app.config", config);
  const std::size_t perimetersRead = [&] {
    NBRSAP::SAPManager read;
    read.Load((folder / "perimeters.xml").string());
    return static_cast<std::size_t>(read.PerimeterCollection()->Count());
  }();
  const fs::path before = fs::current_path();
  const fs::path first = MakeTempFolder(), second = MakeTempFolder();
  const struct Back {
    fs::path to;
    std::vector<fs::path> working;
    ~Back() {
      std::error_code ec;
      fs::current_path(to, ec);
      for (const fs::path& made : working) fs::remove_all(made, ec);
    }
  } back{before, {first, second}};
  AgreeAtDisclaimer(true);
  for (const fs::path& working : {first, second}) {
    const bool changing = working == first;
    SCOPED_TRACE(changing ? "started from one folder, the files changed" : "then from another, nothing changed");
    const std::string written = ReadText(folder / "app.config");
    fs::current_path(working);
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    // What the program folder's files hold is what the client shows.
    EXPECT_EQ(global->g_MapManager->LayerCollection()->Count(), changing ? 1 : 2);
    EXPECT_EQ(static_cast<std::size_t>(global->g_SAPManager->PerimeterCollection()->Count()), perimetersRead + (changing ? 0 : 1));
    EXPECT_EQ(global->frmMain->CatalogPath(), (folder / "catalogs" / "demo.nbr").string());
    if (changing) {
      prompt->onModal = addALayerAndAPerimeter;
      global->frmMain->dsMain.Command("SettingsCustomLayers")->trigger();
      global->frmMain->dsMain.Command("SettingsSAP")->trigger();
      AgreeAtDisclaimer(true);
    }
    Exit();
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(working)) << "written into the working folder";
    EXPECT_NE(ReadText(folder / "layers.xml").find("<title>Lakes</title>"), std::string::npos) << ReadText(folder / "layers.xml");
    EXPECT_NE(ReadText(folder / "perimeters.xml").find("label=\"Farm\""), std::string::npos);
    const std::string after = ReadText(folder / "app.config");
    for (const std::string& name : names) EXPECT_NE(after.find(name), std::string::npos) << name << "\n" << after;
    if (!changing) {
      EXPECT_EQ(after, written);
    }
    for (const char* file : {"perimeters.xml", "layers.xml", "app.config"})
      EXPECT_FALSE(fs::exists(folder / (std::string(file) + ".unsaved"))) << file;
    EXPECT_EQ(prompt->warnings, std::vector<QString>{});
    EXPECT_EQ(prompt->notifications, std::vector<QString>{});
    EXPECT_FALSE(fs::exists(UnseenNoticesFile(folder)));
    EXPECT_EQ(ConsoleText().find("not a full path"), std::string::npos) << ConsoleText();
    EXPECT_EQ(ConsoleText().find("Error while loading"), std::string::npos) << ConsoleText();
  }
}

}  // namespace
}  // namespace NBRClient::Testing
