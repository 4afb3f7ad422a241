#pragma once
// The "Select an Avatar..." picker: 25 built-in avatars, or a custom picture by its web
// address. Every choice is stored at once: the avatar number in GPSConfig.HomeIcon (-1 for
// the custom picture) and the address in UserSettings\PositionIconURL at every keystroke.
// A click on an avatar or Enter in the address box closes the picker.
#include <memory>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace NBRConfig {
class ConfigurationManager;
}

namespace NBRClient {

class AvatarPicker : public QDialog {
  Q_OBJECT

 public:
  explicit AvatarPicker(std::shared_ptr<NBRConfig::ConfigurationManager> config, QWidget* parent = nullptr);
  ~AvatarPicker() override;

  // Each time the picker comes to the front: the stored address and the tick.
  void Form_Activate();
  void CustomAvatarCheck_Click();
  void ListView_Click(int row);

  // ---- State tests read ----
  QListWidget* ListView() const { return list_; }
  QCheckBox* CustomAvatarCheck() const { return custom_; }
  QLineEdit* IconURLText() const { return url_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ShowCustom(bool custom);

  std::shared_ptr<NBRConfig::ConfigurationManager> config_;
  QListWidget* list_ = nullptr;
  QWidget* strip_ = nullptr;
  QCheckBox* custom_ = nullptr;
  QLabel* urlLabel_ = nullptr;
  QLineEdit* url_ = nullptr;
};

}  // namespace NBRClient
