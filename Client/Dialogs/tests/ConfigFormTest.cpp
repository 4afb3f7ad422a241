// The configuration dialog: its page tree, loading, Apply and the general pages.
#include "ConfigForm.h"

#include <poll.h>

#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "DialogsTest.h"
#include "DownloadController.h"
#include "Envelope.h"
#include "UdpPort.h"

namespace NBRClient::Testing {
namespace {

// Stands in for the download engine: "started" by the controller, it learns the secret,
// answers "STATUS" and keeps every command it receives on its loopback port.
class FakeEngine final : public NBRDownload::EngineLauncher, public NBRDownload::EventPump {
 public:
  // The socket is bound to port 0, so the system picks a free port and the tests must ask for it
  // here.
  std::uint16_t Port() const { return udp_.LocalEndpoint().Port(); }
  // No process is started. The secret is kept because Drain needs it to open commands and to seal
  // replies.
  std::int32_t Start(const std::filesystem::path&, const std::filesystem::path&, const std::string& secret) override {
    secret_ = secret;
    return 4242;
  }
  void Kill(std::int32_t) override {}
  // The caller's wait is where the fake does its work: it waits up to 200 ms for a command,
  // answers it, then gives the reply up to 200 ms to reach the caller's descriptor. Both sides
  // share one thread, so without the Drain here a "STATUS" would go unanswered during the wait.
  // The timeout passed in is not used.
  void WaitFor(int fd, std::chrono::milliseconds) override {
    udp_.WaitReadable(std::chrono::milliseconds(200));
    Drain();
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 200);
  }
  // Watches and ticks are dropped: no callback runs on its own, and what the engine receives is
  // read in WaitFor and Commands.
  void Watch(int, std::function<void()>) override {}
  void Tick(int, std::chrono::milliseconds, std::function<void()>) override {}
  void Unwatch(int) override {}

  // The commands received so far.
  const std::vector<std::string>& Commands() {
    while (udp_.WaitReadable(std::chrono::milliseconds(100))) Drain();
    // Reached once 100 ms have passed without a datagram, so commands still on their way are
    // counted too.
    return commands_;
  }
  // Counts whole-text matches, after collecting what is still waiting in the socket.
  int Count(const std::string& command) {
    int n = 0;
    for (const auto& c : Commands()) n += c == command;
    return n;
  }

 private:
  // Empties the socket without waiting. A datagram the secret does not open is skipped, so it
  // appears in no count.
  void Drain() {
    while (auto d = udp_.Receive()) {
      const auto opened = NBRDownload::Envelope::Open(secret_, d->Text);
      if (!opened) continue;
      commands_.push_back(opened->Text);
      // The reply carries the tag of its command and goes to the address the command came from.
      // "STATUS" has been recorded like any other command by then.
      if (opened->Text == "STATUS") udp_.SendTo(d->Sender, NBRDownload::Envelope::Seal(secret_, opened->Tag, "Ready",
                                                                   NBRDownload::Envelope::Direction::Reply));
    }
  }

  // Loopback keeps the traffic on this machine, and port 0 lets several test runs go on side by
  // side.
  NBRDownload::UdpPort udp_ = NBRDownload::UdpPort::BoundTo(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", 0));
  std::string secret_;
  std::vector<std::string> commands_;
};

class ConfigFormTest : public DialogsTest {
 protected:
  // Every call builds a new dialog over the same configuration, so a test can open it again to see
  // what was stored.
  std::unique_ptr<ConfigForm> Open() { return std::make_unique<ConfigForm>(MakeHost()); }
};

// Pages run from 0 to 41 without 5, which makes 41 pages, while nodes run from 1 to 41 without a
// gap. Below the gap a node is its page plus one, so page 2 is node 3; above it the numbers agree,
// so page 6 is node 6.
TEST_F(ConfigFormTest, TreeHoldsFortyOneNodesWithTheGapAtFive) {
  auto form = Open();
  QTreeWidget* tree = form->ConfigTree();
  EXPECT_EQ(tree->topLevelItemCount(), 1);
  int count = 0;
  // The iterator walks the whole tree, the root included.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) ++count;
  EXPECT_EQ(count, 41);
  EXPECT_EQ(form->Node(1)->text(0), "Nimbrel Configuration");
  EXPECT_TRUE(form->Node(1)->isExpanded());
  EXPECT_EQ(ConfigForm::NodeKey(form->Node(6)), "ST");
  EXPECT_EQ(ConfigForm::NodeKey(form->Node(8)), "Warnings_Tornado");
  EXPECT_EQ(ConfigForm::NodeKey(form->Node(8)->parent()), "Warnings");
  EXPECT_EQ(ConfigForm::NodeKey(form->Node(41)), "SAP");
  EXPECT_EQ(form->Node(41)->parent(), form->Node(1));
  EXPECT_EQ(form->Frame(5), nullptr);
  EXPECT_EQ(form->Frame(35)->title(), "Surface Observation (METAR) Settings");
  EXPECT_EQ(form->CurrentPage(), 0);
  // The dialog has not been shown, so these lines prove that construction alone loads the pages.
  EXPECT_NE(ConsoleText().find("Loading Configuration..."), std::string::npos);
  EXPECT_NE(ConsoleText().find("Loading Storm Tracking Settings..."), std::string::npos);
}

TEST_F(ConfigFormTest, ShowSectionSelectsTheNodeAndPage) {
  struct Case {
    std::int16_t index;
    const char* key;
    const char* text;
  } cases[] = {{0, "", "Nimbrel Configuration"}, {4, "PosTrack", "Position Tracking"}, {6, "ST", "Storm Tracking"},
               {41, "SAP", "Storm Alert Perimeter"}, {37, "OBS_Symbol", "Symbol Settings"}};
  for (const Case& c : cases) {
    auto form = Open();
    std::string key, text;
    // Start values that no case expects: if the dialog were never run, the expectations below
    // would fail.
    int page = -1;
    bool visible = false;
    // Runs in place of the person while ShowSection has the dialog open. It copies the state out
    // for checking afterwards, and its Rejected ends the dialog.
    prompt.onModal = [&](QDialog&) {
      key = ConfigForm::NodeKey(form->ConfigTree()->currentItem());
      text = form->ConfigTree()->currentItem()->text(0).toStdString();
      page = form->CurrentPage();
      QTreeWidgetItem* up = form->ConfigTree()->currentItem()->parent();
      // The root has no parent and counts as visible; for the other nodes the direct parent must
      // be expanded.
      visible = !up || up->isExpanded();
      return QDialog::Rejected;
    };
    form->ShowSection(c.index);
    EXPECT_EQ(key, c.key) << c.index;
    EXPECT_EQ(text, c.text) << c.index;
    EXPECT_EQ(page, c.index);
    EXPECT_TRUE(visible) << c.index;
  }
  auto form = Open();
  // 5 is the gap in the page numbers, so there is nothing to open and the call raises.
  EXPECT_THROW(form->ShowSection(5), Platform::Error);
}

TEST_F(ConfigFormTest, ClickingANodeBringsItsPageToTheFront) {
  auto form = Open();
  // Sending the signal directly spares the test a visible window and a mouse event. Node 3 belongs
  // to page 2.
  emit form->ConfigTree()->itemClicked(form->Node(3), 0);
  EXPECT_EQ(form->CurrentPage(), 2);
  // Bringing a page to the front also enables its container and disables the one left, so controls
  // out of sight take no input.
  EXPECT_TRUE(form->Container(2)->isEnabled());
  EXPECT_FALSE(form->Container(0)->isEnabled());
  emit form->ConfigTree()->itemClicked(form->Node(1), 0);
  EXPECT_EQ(form->CurrentPage(), 0);
}

// Runs a real DownloadController against the fake engine over loopback, so that a shutdown is seen
// as a received command and not just as a call.
class ShutdownTest : public ConfigFormTest {
 protected:
  void SetUp() override {
    ConfigFormTest::SetUp();
    config->ConnConfig->UDPServerHost = "127.0.0.1";
    // The port must be in the configuration before Initialize hands that configuration to the
    // controller.
    config->ConnConfig->UDPServerPort = engine.Port();
    controller = std::make_unique<NBRDownload::DownloadController>(
        NBRDownload::DownloadController::Host{&engine, nullptr, &engine});
    controller->Initialize(config);
  }
  ConfigForm::Host EngineHost() {
    ConfigForm::Host host = MakeHost();
    // The dialog's restart hook is reduced to the broadcast, so each "SHUTDOWN" received stands
    // for one call of the hook.
    host.RestartEngine = [this] { controller->Broadcast("SHUTDOWN"); };
    return host;
  }
  // Declared before the controller and so destroyed after it: the controller holds pointers to the
  // engine.
  FakeEngine engine;
  std::unique_ptr<NBRDownload::DownloadController> controller;
};

// Apply does not clear the mark of a changed connection: one edit followed by two Applies gives
// two shutdowns, and the second Apply needs no further edit.
TEST_F(ShutdownTest, AConnectionEditShutsTheEngineDownAtEveryApply) {
  ConfigForm form(EngineHost());
  EXPECT_FALSE(form.ConnectionChanged());
  Control<QLineEdit>(form, "ConnProxyServerText")->setText("proxy.example");
  EXPECT_TRUE(form.ConnectionChanged());
  EXPECT_TRUE(form.Apply());
  EXPECT_TRUE(form.Apply());
  EXPECT_EQ(engine.Count("SHUTDOWN"), 2);
  EXPECT_EQ(config->ConnConfig->ProxyServer, "proxy.example");
  EXPECT_EQ(refreshes, 2);
}

// The map project is no connection setting, so the Apply succeeds without the restart hook.
TEST_F(ShutdownTest, ApplyWithoutAConnectionEditLeavesTheEngineAlone) {
  ConfigForm form(EngineHost());
  Control<QLineEdit>(form, "AppMapProjectText")->setText("/maps/other.ttkgp");
  EXPECT_TRUE(form.Apply());
  EXPECT_EQ(engine.Count("SHUTDOWN"), 0);
}

TEST_F(ConfigFormTest, EveryConnectionFieldMarksTheChange) {
  const char* boxes[] = {"ConnProxyServerText",    "ConnProxyPortText",        "ConnProxyUserText",
                         "ConnProxyPasswordText",  "ConnFirewallServerText",   "ConnFirewallPortText",
                         "ConnFirewallUserText",   "ConnFirewallPasswordText", "ConnUDPServerText",
                         "ConnUDPPortText"};
  for (const char* name : boxes) {
    // A new dialog for each box: once one edit has set the mark, a box that fails to set it would
    // go unnoticed in the same dialog.
    auto form = Open();
    Control<QLineEdit>(*form, name)->setText("1");
    EXPECT_TRUE(form->ConnectionChanged()) << name;
  }
  for (const char* name : {"ConnProxyCheck", "ConnFirewallCheck"}) {
    auto form = Open();
    // click() acts as a person would and sends clicked as well as toggled, whichever of them the
    // page listens to.
    Control<QCheckBox>(*form, name)->click();
    EXPECT_TRUE(form->ConnectionChanged()) << name;
  }
}

TEST_F(ConfigFormTest, PasswordsAreTypedUnseen) {
  auto form = Open();
  EXPECT_EQ(Control<QLineEdit>(*form, "ConnProxyPasswordText")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Control<QLineEdit>(*form, "ConnFirewallPasswordText")->echoMode(), QLineEdit::Password);
}

// One good edit and one bad one are made together. The values are checked before any is saved, so
// the bad port must also keep the good map project out of both the file and the configuration in
// memory.
TEST_F(ConfigFormTest, ABadEnginePortFailsApplyBeforeAnythingIsWritten) {
  config->ConnConfig->ProxyPassword = "s3cret-proxy";
  // Saved beforehand so that there is a file whose bytes can be compared after the failed Apply.
  EXPECT_TRUE(config->Save(AppConfigFile().string()));
  const std::string before = ReadBytes(AppConfigFile());
  auto form = Open();
  Control<QLineEdit>(*form, "AppMapProjectText")->setText("/maps/changed.ttkgp");
  Control<QLineEdit>(*form, "ConnUDPPortText")->setText("port");
  int accepted = 0;
  QObject::connect(form.get(), &QDialog::accepted, [&] { ++accepted; });
  // OK applies first and closes the dialog only on success, so accepted must not be sent.
  form->OKButton()->click();
  EXPECT_EQ(accepted, 0);
  EXPECT_FALSE(form->Apply());
  EXPECT_NE(ConsoleText().find("Config:Apply error [13]"), std::string::npos);
  // The failure is written to the console, and the stored password must not come along with it.
  EXPECT_EQ(ConsoleText().find("s3cret-proxy"), std::string::npos);
  ASSERT_FALSE(prompt.errors.empty());
  // The message names the field, then quotes the text that was typed.
  EXPECT_EQ(prompt.errors.back(), "DLE Server Port: \"port\" is not a number");
  EXPECT_EQ(ReadBytes(AppConfigFile()), before);
  EXPECT_EQ(config->AppConfig->MapProject, "");
  EXPECT_EQ(refreshes, 0);
}

TEST_F(ConfigFormTest, OKAppliesAndCloses) {
  auto form = Open();
  Control<QCheckBox>(*form, "AppUseLastCheck")->setChecked(true);
  // Counted rather than flagged, so that a dialog accepted twice would fail too.
  int accepted = 0;
  QObject::connect(form.get(), &QDialog::accepted, [&] { ++accepted; });
  form->OKButton()->click();
  EXPECT_EQ(accepted, 1);
  EXPECT_TRUE(config->AppConfig->UseLastCatalog);
  EXPECT_TRUE(std::filesystem::exists(AppConfigFile()));
  // Masking with perms::all compares the bits for group and others as well, so any access beyond
  // the owner's read and write fails.
  EXPECT_EQ(std::filesystem::status(AppConfigFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The word "True" is understood on loading, but Apply writes "1" or "0", so a stored word turns
// into a digit at the first Apply.
TEST_F(ConfigFormTest, DownloadAtStartupReadsWordsAndStoresDigits) {
  settings->Set("Nimbrel 2.5", "UserSettings", "DownloadAtStartup", "True");
  auto form = Open();
  auto* check = Control<QCheckBox>(*form, "AutoDownloadSTDataCheck");
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(form->Apply());
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "DownloadAtStartup"), "1");
  check->setChecked(false);
  EXPECT_TRUE(form->Apply());
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "DownloadAtStartup"), "0");
}

// "sometimes" is no boolean, so the page's Load raises before it sets the check box or writes its
// console line. Apply then has to pass the page over: saving it would replace the stored text with
// the state of a box that was never filled.
TEST_F(ConfigFormTest, APageThatDidNotLoadIsNotSaved) {
  settings->Set("Nimbrel 2.5", "UserSettings", "DownloadAtStartup", "sometimes");
  auto form = Open();
  EXPECT_NE(ConsoleText().find("Config:LoadStormTracking error [13]"), std::string::npos);
  EXPECT_EQ(ConsoleText().find("Loading Storm Tracking Settings..."), std::string::npos);
  // One unreadable value is reported once, not again for each page.
  EXPECT_EQ(prompt.errors.size(), 1u);
  // The other pages loaded and the dialog still applies them.
  Control<QCheckBox>(*form, "AppClearCacheCheck")->setChecked(true);
  EXPECT_TRUE(form->Apply());
  EXPECT_TRUE(config->AppConfig->ClearCacheOnExit);
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "DownloadAtStartup"), "sometimes");
}

// Cancel drops the edits made since the last Apply but does not undo that Apply.
TEST_F(ConfigFormTest, CancelAfterApplyKeepsWhatApplyWrote) {
  auto form = Open();
  Control<QLineEdit>(*form, "PermiterConfigText")->setText("/data/perimeters.config");
  EXPECT_TRUE(form->Apply());
  // Stands in the box alone, with no Apply after it.
  Control<QLineEdit>(*form, "PermiterConfigText")->setText("/data/unsaved.config");
  form->CancelButton()->click();
  EXPECT_EQ(config->PerimeterConfig->Filepath, "/data/perimeters.config");
  // A new opening shows the stored values, not the edits.
  auto again = Open();
  EXPECT_EQ(Control<QLineEdit>(*again, "PermiterConfigText")->text(), "/data/perimeters.config");
}

// The perimeter file name typed is held and written as typed, as one read from the settings
// file is; a relative one is the file in the program folder, whatever the working folder.
TEST_F(ConfigFormTest, APerimeterFileTypedByARelativeNameIsHeldAsTypedAndIsInTheProgramFolder) {
  // The working folder belongs to the whole process, so it is remembered here and put back after
  // each Apply.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path working = NewTempFolder();
  // The typed text and the path it is used as: a bare name is joined to the program folder, an
  // absolute path stays as it is, and an empty name stays empty instead of becoming the folder
  // itself.
  const struct {
    const char* typed;
    std::string used;
  } cases[] = {{"perimeters.config", (folder / "perimeters.config").string()},
               {"/data/perimeters.config", "/data/perimeters.config"},
               {"", ""}};
  auto form = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Control<QLineEdit>(*form, "PermiterConfigText")->setText(c.typed);
    std::filesystem::current_path(working);
    // The result is kept for later so that the working folder is restored before any expectation
    // is evaluated.
    const bool applied = form->Apply();
    std::filesystem::current_path(before);
    EXPECT_TRUE(applied);
    EXPECT_EQ(config->PerimeterConfig->Filepath, c.typed);
    EXPECT_EQ(config->PerimeterFile(), c.used);
    // A second manager reads the file, which shows that the typed text was written and not the
    // resolved path.
    NBRConfig::ConfigurationManager reread;
    reread.Load(AppConfigFile().string());
    EXPECT_EQ(reread.PerimeterConfig->Filepath, c.typed);
    // A path resolved against the working folder could leave a file here.
    EXPECT_TRUE(std::filesystem::is_empty(working));
  }
  std::filesystem::remove_all(working);
}

// The signed offset is split over two lists: -6 shows as "6 Hours" and "Behind UTC". The hours
// list holds 0 to 12, so its index is the number of hours.
TEST_F(ConfigFormTest, TimeZoneShowsHoursAndDirection) {
  config->AppConfig->LocalTime = -6;
  auto form = Open();
  auto* hours = Control<QComboBox>(*form, "AppTimeHoursCombo");
  auto* direction = Control<QComboBox>(*form, "AppTimeDiffCombo");
  EXPECT_EQ(hours->count(), 13);
  EXPECT_EQ(hours->itemText(1), "1 Hour");
  EXPECT_EQ(hours->currentText(), "6 Hours");
  EXPECT_EQ(direction->currentText(), "Behind UTC");
  struct Case {
    int hours;
    int direction;
    std::int16_t saved;
  } cases[] = {{0, 0, 0}, {12, 1, 12}, {6, 0, -6}, {3, 1, 3}};
  // Direction 0 negates the hours and direction 1 keeps them: index 6 with 0 saves -6, index 3
  // with 1 saves 3. Zero hours behind is simply 0.
  for (const Case& c : cases) {
    hours->setCurrentIndex(c.hours);
    direction->setCurrentIndex(c.direction);
    EXPECT_TRUE(form->Apply());
    EXPECT_EQ(config->AppConfig->LocalTime, c.saved);
  }
}

// Zero carries no sign to choose a direction by, so the page settles on "Ahead of UTC".
TEST_F(ConfigFormTest, ZeroShowsAheadOfUtc) {
  auto form = Open();
  EXPECT_EQ(Control<QComboBox>(*form, "AppTimeHoursCombo")->currentText(), "0 Hours");
  EXPECT_EQ(Control<QComboBox>(*form, "AppTimeDiffCombo")->currentText(), "Ahead of UTC");
}

// The rate is matched as text, not as a number: "4,800" selects nothing although it reads as the
// same rate. With no item selected, Apply must leave the stored text alone.
TEST_F(ConfigFormTest, BaudRateMatchesTheStoredTextExactly) {
  struct Case {
    const char* stored;
    int item;
  } cases[] = {{"4800", 5}, {"4,800", -1}, {"110", 0}, {"256000", 15}, {"", -1}};
  for (const Case& c : cases) {
    config->GPSConfig->BaudRate = c.stored;
    auto form = Open();
    auto* baud = Control<QComboBox>(*form, "GPSBaudCombo");
    EXPECT_EQ(baud->count(), 16);
    EXPECT_EQ(baud->currentIndex(), c.item) << c.stored;
    // A rate the list does not hold stays stored.
    EXPECT_TRUE(form->Apply());
    EXPECT_EQ(config->GPSConfig->BaudRate, c.stored);
  }
}

// The list index is the port less one: item 16 is COM 17, and choosing it saves 17. The device
// path sits in the item's tooltip, and the label shows the one for the current port.
TEST_F(ConfigFormTest, PortsAreListedWithTheirDevices) {
  config->GPSConfig->CommPort = 32;
  auto form = Open();
  auto* ports = Control<QComboBox>(*form, "GPSCommCombo");
  EXPECT_EQ(ports->count(), 32);
  EXPECT_EQ(ports->itemText(0), "COM 1");
  EXPECT_EQ(ports->currentText(), "COM 32");
  EXPECT_EQ(ports->itemData(16, Qt::ToolTipRole).toString(), "/dev/ttyTEST17");
  EXPECT_EQ(Control<QLabel>(*form, "GPSDeviceLabel")->text(), "/dev/ttyTEST32");
  ports->setCurrentIndex(16);
  EXPECT_TRUE(form->Apply());
  EXPECT_EQ(config->GPSConfig->CommPort, 17);
}

// The list covers ports 1 to 32, so 0 and 40 select no item, and Apply must not write that missing
// selection over the stored port.
TEST_F(ConfigFormTest, AStoredPortOutsideTheListIsKept) {
  for (std::int16_t stored : {0, 40}) {
    config->GPSConfig->CommPort = stored;
    // The rate and the trail switch are set to show that the rest of the page still loads when the
    // port has no item.
    config->GPSConfig->BaudRate = "9600";
    config->GPSConfig->ShowTrail = true;
    auto form = Open();
    EXPECT_EQ(Control<QComboBox>(*form, "GPSCommCombo")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(*form, "GPSBaudCombo")->currentText(), "9600");
    EXPECT_TRUE(Control<QCheckBox>(*form, "GPSTrailCheck")->isChecked());
    EXPECT_TRUE(form->Apply()) << stored;
    EXPECT_EQ(config->GPSConfig->CommPort, stored);
  }
}

// A result of 3 selects COM 3; 0 means no port was found and leaves COM 7 selected. The rate goes
// to 4800 in both cases.
TEST_F(ConfigFormTest, AutoDetectionChoosesThePortFoundAnd4800) {
  config->GPSConfig->CommPort = 7;
  config->GPSConfig->BaudRate = "9600";
  for (std::int16_t found : {3, 0}) {
    ConfigForm::Host host = MakeHost();
    int runs = 0;
    host.DetectGPSPort = [&](QWidget*) {
      ++runs;
      return found;
    };
    ConfigForm form(host);
    Control<QPushButton>(form, "Command1")->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Control<QComboBox>(form, "GPSCommCombo")->currentText(), found ? "COM 3" : "COM 7");
    EXPECT_EQ(Control<QComboBox>(form, "GPSBaudCombo")->currentText(), "4800");
    // Nothing is stored before Apply.
    EXPECT_EQ(config->GPSConfig->CommPort, 7);
  }
}

// A missing file stands for a cancelled dialog and leaves the box as it was. The prompt sees the
// filters in Qt's form, with ";;" between them.
TEST_F(ConfigFormTest, FilePickersFillTheirBoxesUnlessCancelled) {
  config->AppConfig->MapProject = "/maps/base.ttkgp";
  auto form = Open();
  auto* box = Control<QLineEdit>(*form, "AppMapProjectText");
  prompt.files = {std::nullopt};
  Control<QPushButton>(*form, "AppMapProjectButton")->click();
  EXPECT_EQ(box->text(), "/maps/base.ttkgp");
  EXPECT_EQ(prompt.fileFilters.back(), "Map Project (*.ttkgp);;All Files (*)");
  struct Case {
    const char* button;
    const char* box;
    const char* filter;
  } cases[] = {{"AppMapProjectButton", "AppMapProjectText", "Map Project (*.ttkgp);;All Files (*)"},
               {"AppFilterFileButton", "AppFilterFileText", "XML (*.xml);;All Files (*)"},
               {"PerimterConfigButton", "PermiterConfigText", "Config File (*.config);;All Files (*)"}};
  for (const Case& c : cases) {
    // The path contains the name of the box, so a button that fills the wrong box is caught.
    prompt.files = {QString("/chosen/") + c.box};
    Control<QPushButton>(*form, c.button)->click();
    EXPECT_EQ(Control<QLineEdit>(*form, c.box)->text(), QString("/chosen/") + c.box);
    EXPECT_EQ(prompt.fileFilters.back(), c.filter);
  }
}

// The defaults hold port 0, which is not in the list, yet an untouched dialog must apply without
// an error.
TEST_F(ConfigFormTest, AFreshConfigurationApplies) {
  auto form = Open();
  EXPECT_TRUE(form->Apply());
  EXPECT_EQ(config->GPSConfig->CommPort, 0);
  EXPECT_TRUE(prompt.errors.empty());
  NBRConfig::ConfigurationManager reread;
  reread.AppConfig->AppPath = folder.string();
  reread.Load(AppConfigFile().string());
  EXPECT_EQ(reread.ConnConfig->UDPServerPort, 0);
}

// An Apply with nothing changed writes back every setting as held, for the defaults and for
// the demo's file alike.
TEST_F(ConfigFormTest, AnApplyWithNoChangeWritesTheSettingsBackAsHeld) {
  const auto demo = std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "app.config";
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "demo" : "defaults");
    // The same settings, read alike but held apart from the dialog's.
    auto make = [&](const std::filesystem::path& file) {
      auto made = std::make_shared<NBRConfig::ConfigurationManager>();
      made->AppConfig->AppPath = folder.string();
      // copy_file fails when its target exists, so a file from the round before has to go first.
      std::filesystem::remove(file);
      if (loaded) {
        std::filesystem::copy_file(demo, file);
        made->Load(file.string());
      }
      return made;
    };
    const auto held = folder / "held.config";
    // Two managers are made in the same way: this one is saved directly, the other through the
    // dialog. Any difference between their files is then the dialog's doing.
    auto before = make(held);
    config = make(AppConfigFile());
    // The shared context must point at the same manager as the fixture, or code reading it there
    // would see the old configuration.
    ClientContext::Instance().configurationManager = config;
    ASSERT_TRUE(before->Save(held.string()));
    auto form = Open();
    ASSERT_TRUE(form->Apply());
    EXPECT_TRUE(prompt.errors.empty());
    // Comparing bytes also covers settings that have no control in the dialog.
    EXPECT_EQ(ReadBytes(AppConfigFile()), ReadBytes(held));
  }
}

// The hooks record their calls in order. The owner's object name in the first entry shows that the
// dialog passes itself as the parent of the window it opens.
TEST_F(ConfigFormTest, FramePageButtonsOpenTheirWindows) {
  ConfigForm::Host host = MakeHost();
  std::vector<std::string> opened;
  host.ShowPosTrackConfig = [&](QWidget* owner) { opened.push_back(owner->objectName().toStdString() + ":PosTrack"); };
  host.ShowPerimeterSettings = [&](QWidget*) { opened.push_back("SAP"); };
  ConfigForm form(host);
  Control<QPushButton>(form, "ShowPosTrackConfigButton")->click();
  Control<QPushButton>(form, "PerimeterSettingsButton")->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"ConfigForm:PosTrack", "SAP"}));
}

TEST_F(ConfigFormTest, ScreenshotsOfTheGeneralPages) {
  config->AppConfig->MapProject = "/home/user/nimbrel/Color Relief.ttkgp";
  config->AppConfig->FilterFile = "/home/user/nimbrel/filters.xml";
  config->AppConfig->LocalTime = -6;
  config->ConnConfig->UDPServerHost = "127.0.0.1";
  config->ConnConfig->UDPServerPort = 8090;
  config->ConnConfig->ProxyPassword = "hidden";
  config->GPSConfig->CommPort = 1;
  config->GPSConfig->BaudRate = "4800";
  auto form = Open();
  form->show();
  std::set<std::string> shown;
  for (int page : {0, 1, 2, 3, 6, 41}) {
    // Converts the page to its node across the gap at 5: page 3 is node 4, page 41 is node 41.
    QTreeWidgetItem* node = form->Node(ConfigForm::NodeNumber(page));
    form->ConfigTree()->setCurrentItem(node);
    // setCurrentItem moves the selection but does not send itemClicked, the signal that brings a
    // page to the front.
    emit form->ConfigTree()->itemClicked(node, 0);
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QImage shot = ExpectPageShown(*form, page, "ConfigForm-page" + std::to_string(page) + ".png");
    // Each text belongs to one of the pages, so the finds are gathered over all of them and
    // compared once at the end.
    for (const char* text : {"/home/user/nimbrel/Color Relief.ttkgp", "/home/user/nimbrel/filters.xml", "127.0.0.1"})
      if (TextShown(shot, *form, text)) shown.insert(text);
  }
  // The stored values stand in their boxes on the pages a person opens.
  EXPECT_EQ(shown, (std::set<std::string>{"/home/user/nimbrel/Color Relief.ttkgp", "/home/user/nimbrel/filters.xml",
                                          "127.0.0.1"}));
}

}  // namespace
}  // namespace NBRClient::Testing
