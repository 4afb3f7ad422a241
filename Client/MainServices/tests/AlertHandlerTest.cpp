// A perimeter alert from a real scan of a real warning feed, through the main window's
// handler: the console line, the selection and the sound, in that order.
#include <gtest/gtest.h>

#include "AlertHandler.h"
#include "TestSupport.h"

using namespace NBRClient;
using Strings = std::vector<std::string>;

namespace {

// Writes sound requests into the fixture's log, next to the console and selection entries, so that
// one list shows the order of all three.
class RecordingPlayer : public AlertSoundPlayer {
 public:
  explicit RecordingPlayer(Strings& log) : log_(log) {}
  void PlayAlertSound(const NBRSTManager::StormItem& record, const std::string& StormID,
                      const std::string& SAType) override {
    // The record is a variant: get_if gives null for another alternative, and the shared pointer
    // inside may itself be empty, so both are tested before the suffix is added.
    const auto* warning = std::get_if<std::shared_ptr<NBRSTManager::Warning>>(&record);
    log_.push_back("sound " + StormID + " [" + SAType + "]" + (warning && *warning ? " with its record" : ""));
    // Thrown after the entry is written, so the log still shows that the sound was requested.
    if (fail) throw std::runtime_error("no audio device");
  }
  bool fail = false;

 private:
  Strings& log_;
};

// Wires the real managers together: loading a feed raises warning updates, the perimeter scan
// turns them into alerts, and the handler under test answers these with entries in log_.
class AlertHandlerTest : public Testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    sap_->Load(Testing::Data("perimeters.xml"));
    sap_->SoundAlarm(true);
    TheConsole().OutputEvent.Connect([this](const std::string& text) {
      // Other console lines are left out, because the tests count entries.
      if (text.find("Warning") != std::string::npos) log_.push_back("console" + text);
    });
    storms_->OnWarningSelected.Connect([this](auto w) { log_.push_back("select " + w->ID); });
    storms_->OnWarningUpdate.Connect([this](auto wc) { sap_->ScanWarning(wc); });
    sap_->OnAlert.Connect([this](auto&... alert) { handler_.SAP_OnAlert(alert...); });
  }

  const Platform::FixedClock clock_{Platform::MakeDate(2024, 5, 20, 22, 30)};
  Platform::MemorySettingsStore settings_;
  std::shared_ptr<NBRSTManager::StormTrackingManager> storms_ =
      std::make_shared<NBRSTManager::StormTrackingManager>(clock_);
  // This manager has its own settings store, so the _SAP switch written to settings_ reaches the
  // handler but not the scan.
  std::shared_ptr<NBRSAP::SAPManager> sap_ =
      std::make_shared<NBRSAP::SAPManager>(std::make_shared<Platform::MemorySettingsStore>());
  Strings log_;
  RecordingPlayer player_{log_};
  // Declared after log_ and player_, because members are built in declaration order and the
  // handler takes the player's address.
  AlertHandler handler_{{settings_, storms_, sap_, &player_}};
};

}  // namespace

TEST_F(AlertHandlerTest, ConsoleThenSelectionThenSound) {
  storms_->LoadWarnings(Testing::Data("warnings_fwd.xml"));
  ASSERT_EQ(log_.size(), 3u) << ConsoleText();
  EXPECT_EQ(log_[0], "console\r\n Tornado Warning");
  // Searching backwards from position 0 is a prefix test; the ID that follows is left open.
  EXPECT_EQ(log_[1].rfind("select ", 0), 0u);
  EXPECT_EQ(log_[2], "sound Warning:ID0 [] with its record");
}

// The layer switch at False stops both selection and sound even with the alarm on, while switching
// the alarm off stops the sound alone.
TEST_F(AlertHandlerTest, SwitchesDecideSelectionAndSound) {
  struct Case {
    const char* layer;  // LayerSettings\_SAP; nullptr for absent (on)
    bool soundAlarm;
    Strings expected;
  } const cases[] = {
      {"False", true, {"console"}},
      {nullptr, false, {"console", "select"}},
      {"True", true, {"console", "select", "sound"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer ? c.layer : "absent");
    log_.clear();
    if (c.layer)
      settings_.Set("Nimbrel 2.5", "LayerSettings", "_SAP", c.layer);
    else
      settings_.Remove("Nimbrel 2.5", "LayerSettings", "_SAP");
    sap_->SoundAlarm(c.soundAlarm);
    storms_->LoadWarnings(Testing::Data("warnings_fwd.xml"));
    Strings kinds;
    // Keeps the part before the first space or carriage return: "console\r\n Tornado Warning"
    // becomes "console".
    for (const std::string& entry : log_) kinds.push_back(entry.substr(0, entry.find_first_of(" \r")));
    EXPECT_EQ(kinds, c.expected);
  }
}

TEST_F(AlertHandlerTest, AFailingSelectionOrSoundKeepsTheConsoleLine) {
  std::string message = "Tornado Warning", id = "Warning:ID0", type;
  double distance = 3;
  std::int16_t direction = 90, stormDirection = -1, stormSpeed = -1;
  std::string label = "Home";
  float eta = 0;
  // Nothing loaded: the selection fails.
  EXPECT_ANY_THROW(handler_.SAP_OnAlert(message, id, type, distance, direction, label, stormDirection, stormSpeed, eta));
  EXPECT_EQ(log_, (Strings{"console\r\n Tornado Warning"}));

  // Loading raises an alert of its own through the connected events, so the log is cleared before
  // the direct call.
  storms_->LoadWarnings(Testing::Data("warnings_fwd.xml"));
  log_.clear();
  player_.fail = true;
  EXPECT_ANY_THROW(handler_.SAP_OnAlert(message, id, type, distance, direction, label, stormDirection, stormSpeed, eta));
  // Three entries mean that the selection worked this time and the exception came from the player.
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_EQ(log_.front(), "console\r\n Tornado Warning");
  EXPECT_EQ(log_.back(), "sound Warning:ID0 [] with its record");
}
