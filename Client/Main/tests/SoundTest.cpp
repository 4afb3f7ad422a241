#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "MappedLibraries.h"
#include "ClientContext.h"
#include "ErrorController.h"
#include "KnownFile.h"
#include "LoadableModule.h"

#include "ConfigurationManager.h"
#include "Sound.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRClient::Testing {
namespace {

// No test of this program reaches a sound server, so every machine is one without a sound
// device, as the build machines are.
const bool kNoSoundServer = ::setenv("PULSE_SERVER", "unix:/nonexistent/nimbrel-tests-have-no-sound", 1) == 0;

using NBRSTManager::StormItem;

class RecordingPlayer : public SoundPlayer {
 public:
  std::vector<std::string> played;
  void Play(const std::string& file) override { played.push_back(file); }
};

template <typename Record, typename Type>
StormItem Make(Type Record::*member, Type value) {
  auto record = std::make_shared<Record>();
  (*record).*member = value;
  return record;
}

// Every style gets a sound named after it, so the table shows which one was chosen.
std::shared_ptr<NBRConfig::ConfigurationManager> NamedSounds() {
  auto config = std::make_shared<NBRConfig::ConfigurationManager>();
  auto& st = *config->STConfig;
  st.WarningConfig->Tornado->AlertSound = "warning-tornado.wav";
  st.WarningConfig->Severe->AlertSound = "warning-severe.wav";
  st.WarningConfig->FlashFlood->AlertSound = "warning-flood.wav";
  st.WatchConfig->Tornado->AlertSound = "watch-tornado.wav";
  st.WatchConfig->Severe->AlertSound = "watch-severe.wav";
  st.WatchConfig->FlashFlood->AlertSound = "watch-flood.wav";
  st.StormAttributesConfig->TVSConfig->AlertSound = "tvs.wav";
  st.StormAttributesConfig->MesoConfig->AlertSound = "meso.wav";
  st.StormAttributesConfig->HailConfig->AlertSound = "hail.wav";
  st.StormAttributesConfig->CentroidConfig->AlertSound = "centroid.wav";
  st.MDConfig->TornadoWatch->AlertSound = "md-tornado-watch.wav";
  st.MDConfig->SevereWatch->AlertSound = "md-severe-watch.wav";
  st.MDConfig->SeverePotential->AlertSound = "md-severe-potential.wav";
  st.MDConfig->HeavyRain->AlertSound = "md-rain.wav";
  st.MDConfig->HeavySnow->AlertSound = "md-snow.wav";
  st.MDConfig->FreezingRain->AlertSound = "md-freezing.wav";
  st.MDConfig->MixedPrecip->AlertSound = "md-mixed.wav";
  st.MDConfig->Other->AlertSound = "md-other.wav";
  st.OutlookConfig->GeneralRisk->AlertSound = "outlook-general.wav";
  st.OutlookConfig->SlightRisk->AlertSound = "outlook-slight.wav";
  st.OutlookConfig->ModerateRisk->AlertSound = "outlook-moderate.wav";
  st.OutlookConfig->HighRisk->AlertSound = "outlook-high.wav";
  st.METARConfig->AlertSound = "metar.wav";
  return config;
}

TEST(SoundTest, EachKindAndTypePlaysTheSoundOfItsStyle) {
  using NBRSTManager::MD;
  using NBRSTManager::MDStormType;
  using NBRSTManager::Outlook;
  using NBRSTManager::OutlookStormType;
  using NBRSTManager::StormType;
  using NBRSTManager::Warning;
  using NBRSTManager::Watch;
  const auto config = NamedSounds();
  const StormItem cell = std::make_shared<NBRSTManager::StormAttribute>();
  const StormItem obs = std::make_shared<NBRSTManager::METAR>();
  const struct {
    StormItem element;
    const char* id;
    const char* saType;
    const char* sound;  // "" for none
  } cases[] = {
      {Make(&Warning::WarningType, StormType::Tornado), "Warning:ID1", "", "warning-tornado.wav"},
      {Make(&Warning::WarningType, StormType::Severe), "Warning:ID3", "", "warning-severe.wav"},
      {Make(&Warning::WarningType, StormType::FlashFlood), "Warning:ID4", "", "warning-flood.wav"},
      {Make(&Warning::WarningType, StormType::Unknown), "Warning:ID5", "", ""},
      {Make(&Watch::WatchType, StormType::Tornado), "Watch:1", "", "watch-tornado.wav"},
      {Make(&Watch::WatchType, StormType::Severe), "Watch:2", "", "watch-severe.wav"},
      {Make(&Watch::WatchType, StormType::FlashFlood), "Watch:3", "", "watch-flood.wav"},
      {Make(&Watch::WatchType, StormType::Unknown), "Watch:4", "", ""},
      {cell, "SA:KTLX:A4", "TVS", "tvs.wav"},
      {cell, "SA:KTLX:A4", "Meso", "meso.wav"},
      {cell, "SA:KTLX:A4", "Hail", "hail.wav"},
      {cell, "SA:KTLX:A4", "Centroid", "centroid.wav"},
      {cell, "SA:KTLX:A4", "", ""},
      {cell, "SA:KTLX:A4", "tvs", ""},
      {Make(&MD::MDType, MDStormType::TornadoWatch), "MD:1", "", "md-tornado-watch.wav"},
      {Make(&MD::MDType, MDStormType::SevereWatch), "MD:2", "", "md-severe-watch.wav"},
      {Make(&MD::MDType, MDStormType::SeverePotential), "MD:3", "", "md-severe-potential.wav"},
      {Make(&MD::MDType, MDStormType::HeavyRain), "MD:4", "", "md-rain.wav"},
      {Make(&MD::MDType, MDStormType::HeavySnow), "MD:5", "", "md-snow.wav"},
      {Make(&MD::MDType, MDStormType::FreezingRain), "MD:6", "", "md-freezing.wav"},
      {Make(&MD::MDType, MDStormType::MixedPrecip), "MD:7", "", "md-mixed.wav"},
      {Make(&MD::MDType, MDStormType::Other), "MD:8", "", ""},
      {Make(&MD::MDType, MDStormType::ConvectiveTrends), "MD:9", "", ""},
      {Make(&Outlook::OutlookType, OutlookStormType::General), "Outlook:1", "", "outlook-general.wav"},
      {Make(&Outlook::OutlookType, OutlookStormType::Slight), "Outlook:2", "", "outlook-slight.wav"},
      {Make(&Outlook::OutlookType, OutlookStormType::Moderate), "Outlook:3", "", "outlook-moderate.wav"},
      {Make(&Outlook::OutlookType, OutlookStormType::High), "Outlook:4", "", "outlook-high.wav"},
      {Make(&Outlook::OutlookType, OutlookStormType::Unknown), "Outlook:5", "", ""},
      {obs, "METAR:KOKC", "", "metar.wav"},
      {std::make_shared<NBRSTManager::Report>(), "Report:1", "", ""},
      {std::make_shared<NBRSTManager::Position>(), "Position:1", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sound::AlertSoundFile(*config->STConfig, c.element, c.id, c.saType), c.sound) << c.id << " " << c.saType;
}

TEST(SoundTest, PlaysTheChosenFileAndNothingForAnEmptyPath) {
  auto& context = ClientContext::Instance();
  context.Reset();
  context.configurationManager = NamedSounds();
  // Only a file that is there is handed to the player.
  const std::filesystem::path wave = std::filesystem::path(NBR_BINARY_DIR) / "test-severe.wav";
  std::ofstream(wave) << "RIFF";
  context.configurationManager->STConfig->WarningConfig->Severe->AlertSound = wave.string();
  auto player = std::make_shared<RecordingPlayer>();
  Sound::SetPlayer(player);
  auto warning = std::make_shared<NBRSTManager::Warning>();
  warning->WarningType = NBRSTManager::StormType::Severe;
  Sound::PlayAlertSound(warning, "Warning:ID3", "");
  context.configurationManager->STConfig->WarningConfig->Severe->AlertSound.clear();
  Sound::PlayAlertSound(warning, "Warning:ID3", "");
  Sound::PlayAlertSound(std::make_shared<NBRSTManager::Report>(), "Report:1", "");
  EXPECT_EQ(player->played, std::vector<std::string>{wave.string()});
  context.configurationManager->STConfig->WatchConfig->Tornado->AlertSound = "/no/such/file.wav";
  auto watch = std::make_shared<NBRSTManager::Watch>();
  watch->WatchType = NBRSTManager::StormType::Tornado;
  Sound::PlayAlertSound(watch, "Watch:1", "");
  EXPECT_EQ(player->played.size(), 1u);
  // A record that is not of the kind its identifier names is an error for the alert handler.
  EXPECT_THROW(Sound::PlayAlertSound(warning, "Watch:1", ""), Platform::Error);
  Sound::SetPlayer(nullptr);
  context.Reset();
}

// A sound that cannot be played is not handed to the player, and each such file is told once a
// run as a file notice (the client's console and a message): its alerts are silent.
TEST(SoundTest, ASoundThatCannotBePlayedIsToldOnceForEachFile) {
  App();
  auto& context = ClientContext::Instance();
  context.Reset();
  auto player = std::make_shared<RecordingPlayer>();
  Sound::SetPlayer(player);
  std::vector<std::string> told;
  Platform::SetFileNoticeSink([&told](const std::string& text) { told.push_back(text); });
  const std::filesystem::path folder = std::filesystem::path(NBR_BINARY_DIR) / "test-unplayable-sounds";
  std::filesystem::create_directories(folder / "a-folder.wav");
  for (int round = 0; round < 3; ++round)
    for (const std::string& file : std::vector<std::string>{"/no/such/file.wav", (folder / "a-folder.wav").string()})
      EXPECT_NO_THROW(Sound::PlaySound(file));
  Platform::SetFileNoticeSink({});
  Sound::SetPlayer(nullptr);
  context.Reset();
  EXPECT_EQ(player->played, std::vector<std::string>{});
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find("The alert sound '/no/such/file.wav' cannot be played"), std::string::npos) << told[0];
  EXPECT_NE(told[1].find("a-folder.wav' cannot be played"), std::string::npos) << told[1];
}

// A player module that cannot be used leaves the alerts silent, but not without a trace: the
// first sound writes why to the console and the error log, and the sounds after it nothing.
TEST(SoundTest, AnUnusablePlayerModuleIsReportedOnceWithItsReason) {
  QTemporaryDir empty;
  const std::string missing = empty.path().toStdString() + "/libNBRClientSound.so";
  // A library of this program, but not the player's module.
  const std::string notTheModule = (std::filesystem::path(Sound::ModulePath()).parent_path() / "libNBRClientMain.so").string();
  const struct {
    std::string module;
    std::string reason;
  } cases[] = {
      {missing, missing + ": cannot open shared object file: No such file or directory"},
      {notTheModule, "it is not one of this program's build (it does not answer NimbrelSoundPlayer)"},
  };
  const std::filesystem::path wave = std::filesystem::path(NBR_BINARY_DIR) / "test-unusable-player.wav";
  std::ofstream(wave) << "RIFF";
  for (const auto& c : cases) {
    QTemporaryDir logs;
    auto& context = ClientContext::Instance();
    context.Reset();
    context.errorController = std::make_shared<ErrorController>(logs.path().toStdString());
    const Console& console = *context.GetConsole();
    Sound::SetPlayer(Sound::ModulePlayer(c.module));
    Sound::PlaySound(wave.string());
    const std::string shown = console.GetOutput();
    EXPECT_NE(shown.find("*** Sound:PlaySound error [48]: The sound player " + c.module + " cannot be loaded: " + c.reason),
              std::string::npos)
        << shown;
    Sound::PlaySound(wave.string());
    Sound::PlaySound(wave.string());
    EXPECT_EQ(console.GetOutput(), shown) << "reported again";
    std::ifstream log(console.ErrorLogPath());
    std::vector<std::string> logged;
    for (std::string line; std::getline(log, line);) logged.push_back(line);
    EXPECT_EQ(logged.size(), 1u) << c.module;
    if (!logged.empty()) {
      EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];
    }
    Sound::SetPlayer(nullptr);
    context.Reset();
  }
}

// Qt Multimedia and its audio libraries are not part of the client's libraries: they come with
// the player's module, opened by the first sound. The module is opened here as the player
// opens it, without playing: with no sound server the audio backend can hang at exit.
TEST(SoundTest, TheDesktopPlayerIsAModuleOfItsOwn) {
  ASSERT_FALSE(NBRTest::IsMapped("libQt6Multimedia.so")) << "something linked Qt Multimedia into the client's libraries";
  const Platform::ModuleEntry module = Platform::OpenModuleEntry(Sound::ModulePath(), kSoundModuleEntry);
  ASSERT_TRUE(module.failure.empty()) << module.failure;
  using Entry = SoundPlayer* (*)(int);
  const auto entry = reinterpret_cast<Entry>(module.address);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry(kSoundModuleVersion), nullptr);
  EXPECT_EQ(entry(kSoundModuleVersion + 1), nullptr) << "a module of another build must not answer";
  EXPECT_TRUE(NBRTest::IsMapped("libQt6Multimedia.so"));
}

// On a machine without a sound device the alerts stay silent and say why once, in the console
// and the error log, as a player that cannot be loaded does; Qt is not left to warn at every
// sound. (After the test above: the player's module is loaded here.)
TEST(SoundTest, NoAudioDeviceIsSaidOnce) {
  ASSERT_TRUE(kNoSoundServer);
  static std::vector<std::string> warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    warnings.push_back(text.toStdString());
  });
  QTemporaryDir logs;
  auto& context = ClientContext::Instance();
  context.Reset();
  context.errorController = std::make_shared<ErrorController>(logs.path().toStdString());
  const Console& console = *context.GetConsole();
  Sound::SetPlayer(nullptr);  // the desktop's player, from its module
  const std::string wave = std::string(NBR_SOURCE_DIR) + "/demo/sounds/hail.wav";
  for (int sound = 0; sound < 12; ++sound) {
    Sound::PlaySound(wave);
    QCoreApplication::processEvents();
  }
  qInstallMessageHandler(previous);
  const std::string shown = console.GetOutput();
  const std::string said = "*** Sound:PlaySound error [5]: No audio device detected: alert sounds are not played.";
  const auto first = shown.find(said);
  EXPECT_NE(first, std::string::npos) << shown;
  EXPECT_EQ(shown.find("No audio device", first + said.size()), std::string::npos) << "said again:\n" << shown;
  std::ifstream log(console.ErrorLogPath());
  std::vector<std::string> logged;
  for (std::string line; std::getline(log, line);) logged.push_back(line);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("No audio device detected"), std::string::npos) << logged[0];
  for (const std::string& warning : warnings)
    EXPECT_EQ(warning.find("No audio device"), std::string::npos) << "Qt warned: " << warning;
  context.Reset();
}

}  // namespace
}  // namespace NBRClient::Testing
