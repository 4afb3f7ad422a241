// The desktop's sound player, in a module of its own (libNBRClientSound.so beside the client's
// libraries): Qt Multimedia brings PulseAudio and a dozen codec libraries, and most sessions
// play no alert at all, so they are loaded with the first alert instead of at every launch.
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <stdexcept>

#include "SoundPlayer.h"

namespace {

// QSoundEffect plays in the background; the effects of the last few alerts are kept alive
// until they finish.
class DesktopSoundPlayer : public NBRClient::SoundPlayer {
 public:
  void Play(const std::string& file) override {
    // Without an output device Qt would warn on every sound; the client says it once, as it
    // says any failure of the sounds.
    if (QMediaDevices::defaultAudioOutput().isNull())
      throw std::runtime_error("No audio device detected: alert sounds are not played.");
    auto* effect = new QSoundEffect();
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
      if (!effect->isPlaying()) effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
      if (effect->status() == QSoundEffect::Error) effect->deleteLater();
    });
    effect->play();
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) NBRClient::SoundPlayer* NimbrelSoundPlayer(int version) {
  if (version != NBRClient::kSoundModuleVersion) return nullptr;
  static DesktopSoundPlayer player;
  return &player;
}
