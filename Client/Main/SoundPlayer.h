#pragma once
// What plays an alert's sound, and the entry point of the module that holds the desktop's
// player (libNBRClientSound.so beside the client's libraries, opened on the first sound).
#include <string>

namespace NBRClient {

// Plays a sound file without waiting; failures stay silent.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Play(const std::string& file) = 0;
};

// The module's one entry point answers this version of SoundPlayer, and null for another.
inline constexpr int kSoundModuleVersion = 1;
inline constexpr const char* kSoundModuleEntry = "NimbrelSoundPlayer";

}  // namespace NBRClient
