#pragma once
// The position-tracking profile: a frameless speech bubble in which the user switches position
// reporting on and edits the home position, callsign, avatar, group code and contact details
// that go with every position report. The home values live in GPSConfig, the others in the
// per-user settings. There is no Cancel: the window closes only through its save (OK, the
// close picture or Esc), and closing makes the position-report download due so the new
// profile goes out at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QDialog>
#include <QPoint>
#include <QString>

#include "SAPPerimeterConfigForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRDownload {
class QueueManager;
}
namespace NBRMap {
class MapManager;
}
namespace Platform {
class Clock;
}

namespace NBRClient {

class PictureDownload;
class Prompt;

class PosTrackConfig : public QDialog {
  Q_OBJECT

 public:
  // What the window uses of the rest of the client. Config and Prompt are required; without
  // the maps or the queue nothing is made due on closing.
  struct Host {
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    NBRClient::Prompt* Prompt = nullptr;
    std::shared_ptr<NBRMap::MapManager> MapManager;
    std::shared_ptr<NBRDownload::QueueManager> Queue;
    const Platform::Clock* Clock = nullptr;
    // The program folder; the custom avatar is downloaded into its Temp folder.
    std::filesystem::path ProgramFolder;
    // Whether the GPS receiver is active, and its current position (none without a fix).
    std::function<bool()> GPSActive;
    std::function<std::optional<std::pair<double, double>>()> GPS;
    std::function<void(QWidget* owner, QPoint place, SAPPerimeterConfigForm::Host::CityClick onCity)> ShowCityPicker;
  };

  // The largest custom avatar accepted, in bytes and in pixels each way.
  static constexpr qint64 kMaxAvatarBytes = 512 * 1024;
  static constexpr int kMaxAvatarPixels = 1024;
  static constexpr int kAvatarTimeoutMs = 15000;

  explicit PosTrackConfig(Host host, QWidget* parent = nullptr);
  ~PosTrackConfig() override;

  // Shows the avatar, or starts downloading the custom one.
  void LoadIcon();
  // Checks and stores the profile and closes the window; false when a check failed (the
  // window stays open).
  bool Save();
  // The number of the error that ended the last save (-123, -124), 0 after a complete one.
  std::int32_t SaveError() const { return saveError_; }

  // The custom avatar file: Temp/<identifier>_icon, the same file the position cards use for
  // the user's own position.
  std::filesystem::path AvatarFile() const;

  // Esc saves as the close picture does.
  void reject() override;
  void done(int result) override;

  // ---- State tests read ----
  // What the avatar button shows: "Icon<n>", "Loading", "Error", "Custom" (the downloaded
  // picture) or "" (none).
  const QString& AvatarShown() const { return avatarShown_; }
  bool Busy() const;
  QCheckBox* PositionTrackingCheck() const { return tracking_; }
  QLineEdit* LatText() const { return lat_; }
  QLineEdit* LonText() const { return lon_; }
  QLineEdit* CallsignText() const { return callsign_; }
  QLineEdit* CommentText() const { return comment_; }
  QLineEdit* GroupCodeText() const { return groupCode_; }
  QToolButton* AvatarButton() const { return avatar_; }
  QPushButton* GPSButton() const { return gps_; }
  QPushButton* CityButton() const { return city_; }
  QPushButton* OKButton() const { return ok_; }
  QToolButton* PicButtonHot() const { return closeHot_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Form_Load();
  void Form_Unload();
  void ShowAvatar(const QString& key);
  void HTTP1_Disconnected();
  void ShowCustomAvatar();
  void GPSButton_Click();
  void CityButton_Click();
  void AvatarButton_Click();

  Host host_;
  bool loaded_ = false;
  bool unloaded_ = false;
  std::int32_t saveError_ = 0;
  QString avatarShown_;
  bool dragging_ = false;
  QPoint dragFrom_;
  PictureDownload* http_ = nullptr;
  bool avatarFailed_ = false;
  QCheckBox* tracking_ = nullptr;
  QLineEdit* lat_ = nullptr;
  QLineEdit* lon_ = nullptr;
  QLineEdit* callsign_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLineEdit* groupCode_ = nullptr;
  QLineEdit* frequencies_ = nullptr;
  QLineEdit* msnId_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* website_ = nullptr;
  QLineEdit* webcam_ = nullptr;
  QToolButton* avatar_ = nullptr;
  QPushButton* gps_ = nullptr;
  QPushButton* city_ = nullptr;
  QPushButton* ok_ = nullptr;
  QToolButton* close_ = nullptr;
  QToolButton* closeHot_ = nullptr;
};

}  // namespace NBRClient
