#pragma once
// The introduction to position tracking, shown before a position report while reporting is
// off. "Edit Profile >>" stores the tick as UserSettings\PositionReporting and, when it is
// ticked, opens the profile; the close box stores nothing.
#include <functional>

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace NBRClient {

class PTAboutForm : public QDialog {
  Q_OBJECT

 public:
  // `showProfile` opens the position-tracking profile modally over the given owner.
  explicit PTAboutForm(std::function<void(QWidget*)> showProfile, QWidget* parent = nullptr);
  ~PTAboutForm() override;

  void Command1_Click();

  QCheckBox* PositionTrackingCheck() const { return tracking_; }
  QPushButton* Command1() const { return command1_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(QWidget*)> showProfile_;
  QCheckBox* tracking_ = nullptr;
  QPushButton* command1_ = nullptr;
};

}  // namespace NBRClient
