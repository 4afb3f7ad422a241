/*
 * Chooses the sound for a storm alert and plays it through a player that lives in a separately
 * loaded module. PlayAlertSound takes the settings of the running client, AlertSoundFile turns the
 * element's kind and type into a file name, and PlaySound checks the file and hands it to the one
 * player shared by the process. The module is opened only when the first readable file gets that
 * far. Playback failures end in PlaySound, but missing settings or a record of the wrong kind
 * raise to the caller of PlayAlertSound.
 */
#include "Sound.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "KnownFile.h"
#include "LoadableModule.h"

namespace NBRClient {

namespace {

constexpr const char* kModuleName = "libNBRClientSound.so";

// The desktop's player from its module, opened on the first sound. A module that is missing or
// of another build raises on every sound, with the loader's reason.
class ModuleSoundPlayer : public SoundPlayer {
 public:
  explicit ModuleSoundPlayer(std::string path) : path_(std::move(path)) {}
  void Play(const std::string& file) override { Module().Play(file); }

 private:
  // The first sound runs Open while other threads wait for it. A failure recorded in failure_ is
  // not tried again, so a module installed later is noticed only by a new ModuleSoundPlayer.
  SoundPlayer& Module() {
    std::call_once(opened_, [this] { Open(); });
    if (!player_) Platform::Raise(48, "Sound:PlaySound", "The sound player " + path_ + " cannot be loaded: " + failure_);
    return *player_;
  }
  void Open() {
    // Never closed: sounds still playing belong to its code.
    const Platform::ModuleEntry module = Platform::OpenModuleEntry(path_, kSoundModuleEntry);
    using Entry = SoundPlayer* (*)(int);
    const auto entry = reinterpret_cast<Entry>(module.address);
    // A null address must not be called. The version goes along so that a module built for another
    // SoundPlayer can answer null before a virtual call is made on a mismatched class.
    player_ = entry ? entry(kSoundModuleVersion) : nullptr;
    // The loader's reason takes precedence; the other text is for a module that opened but gave no
    // player.
    if (!module.failure.empty())
      failure_ = module.failure;
    else if (!player_)
      failure_ = std::string("it is not one of this program's build (it does not answer ") + kSoundModuleEntry + ")";
  }

  const std::string path_;
  std::once_flag opened_;
  // Comes from the module's entry point and is not deleted here.
  SoundPlayer* player_ = nullptr;
  std::string failure_;
};

// Returns a reference so that SetPlayer can replace the pointer. The default player made on first
// use only stores its path, so setting another one first opens no module.
std::shared_ptr<SoundPlayer>& Player() {
  static std::shared_ptr<SoundPlayer> player = Sound::ModulePlayer(Sound::ModulePath());
  return player;
}

// A different record type and a null record raise the same error. The reference is valid only
// while something still holds the record.
template <typename Record>
const Record& As(const NBRSTManager::StormItem& element) {
  const auto* record = std::get_if<std::shared_ptr<Record>>(&element);
  if (!record || !*record) Platform::Raise(Platform::TypeMismatch, "Sound:PlayAlertSound", "Type mismatch");
  return **record;
}

// The error_code overload makes a missing path or a failed lookup false instead of an exception; a
// folder is refused too.
bool Readable(const std::string& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), R_OK) == 0;
}

// A style that is not set counts as no sound.
std::string Of(const std::shared_ptr<NBRConfig::StormElementConfig>& style) { return style ? style->AlertSound : std::string(); }

}  // namespace

namespace Sound {

// The function's own address identifies the library it was loaded from, so the search does not
// depend on the working directory.
std::string ModulePath() { return Platform::BesideLibraryOf(reinterpret_cast<const void*>(&ModulePath), kModuleName); }

std::shared_ptr<SoundPlayer> ModulePlayer(const std::string& path) { return std::make_shared<ModuleSoundPlayer>(path); }

// Null installs a new module player that has opened nothing yet, so the module is looked for
// again.
void SetPlayer(std::shared_ptr<SoundPlayer> player) { Player() = player ? std::move(player) : ModulePlayer(ModulePath()); }

void PlaySound(const std::string& file) noexcept {
  try {
    if (file.empty()) return;
    if (!Readable(file)) {
      // Each sound that cannot be played is told once, where the user looks: alerts naming it are silent.
      if (ClientContext::Instance().ReportOnce("Sound file:" + file))
        Platform::TellFileNotice("The alert sound '" + file +
                                 "' cannot be played: there is no such file, or it cannot be read. The alerts that "
                                 "name it are silent until it is there or another sound is chosen in the settings.");
      return;
    }
    Player()->Play(file);
  } catch (...) {
    // An alert goes on without its sound, but the user learns once why sounds stay silent.
    try {
      // Reporting can itself throw, and an exception leaving this noexcept function would end the
      // program, hence the inner try.
      if (ClientContext::Instance().ReportOnce("Sound:PlaySound")) ReportCaught("Sound:PlaySound");
    } catch (...) {
    }
  }
}

std::string AlertSoundFile(const NBRConfig::STConfig& st, const NBRSTManager::StormItem& element,
                           const std::string& elementID, const std::string& saType) {
  using NBRSTManager::StormType;
  // "Warning:12" gives "Warning"; without a colon, find returns npos and the whole ID is the kind.
  // A kind not handled below gets no sound.
  const std::string kind = elementID.substr(0, elementID.find(':'));
  if (kind == "Warning") {
    // The section for the kind must be present, as it is dereferenced directly; only the single
    // styles inside it may be null.
    const auto& c = *st.WarningConfig;
    switch (As<NBRSTManager::Warning>(element).WarningType) {
      case StormType::Tornado: return Of(c.Tornado);
      case StormType::Severe: return Of(c.Severe);
      case StormType::FlashFlood: return Of(c.FlashFlood);
      default: return {};
    }
  }
  if (kind == "Watch") {
    const auto& c = *st.WatchConfig;
    switch (As<NBRSTManager::Watch>(element).WatchType) {
      case StormType::Tornado: return Of(c.Tornado);
      case StormType::Severe: return Of(c.Severe);
      case StormType::FlashFlood: return Of(c.FlashFlood);
      default: return {};
    }
  }
  // Storm cells are chosen by saType alone, so the element's record is not checked here.
  if (kind == "SA") {
    const auto& c = *st.StormAttributesConfig;
    if (saType == "TVS") return Of(c.TVSConfig);
    if (saType == "Meso") return Of(c.MesoConfig);
    if (saType == "Hail") return Of(c.HailConfig);
    if (saType == "Centroid") return c.CentroidConfig ? c.CentroidConfig->AlertSound : std::string();
    return {};
  }
  if (kind == "MD") {
    using NBRSTManager::MDStormType;
    const auto& c = *st.MDConfig;
    switch (As<NBRSTManager::MD>(element).MDType) {
      case MDStormType::TornadoWatch: return Of(c.TornadoWatch);
      case MDStormType::SevereWatch: return Of(c.SevereWatch);
      case MDStormType::SeverePotential: return Of(c.SeverePotential);
      case MDStormType::HeavyRain: return Of(c.HeavyRain);
      case MDStormType::HeavySnow: return Of(c.HeavySnow);
      case MDStormType::FreezingRain: return Of(c.FreezingRain);
      case MDStormType::MixedPrecip: return Of(c.MixedPrecip);
      default: return {};
    }
  }
  if (kind == "Outlook") {
    using NBRSTManager::OutlookStormType;
    const auto& c = *st.OutlookConfig;
    switch (As<NBRSTManager::Outlook>(element).OutlookType) {
      case OutlookStormType::General: return Of(c.GeneralRisk);
      case OutlookStormType::Slight: return Of(c.SlightRisk);
      case OutlookStormType::Moderate: return Of(c.ModerateRisk);
      case OutlookStormType::High: return Of(c.HighRisk);
      default: return {};
    }
  }
  if (kind == "METAR") return st.METARConfig->AlertSound;
  return {};
}

void PlayAlertSound(const NBRSTManager::StormItem& element, const std::string& elementID, const std::string& saType) {
  const auto& config = ClientContext::Instance().configurationManager;
  if (!config) Platform::Raise(Platform::ObjectNotSet, "Sound:PlayAlertSound", "Object variable not set");
  const std::string sound = AlertSoundFile(*config->STConfig, element, elementID, saType);
  // An empty name means no sound is configured and is dropped before it is resolved to a path.
  if (!sound.empty()) PlaySound(config->FileAtUse(sound));
}

}  // namespace Sound
}  // namespace NBRClient
