#pragma once
// "Estimated Time of Arrival": the average speed from which the distance tool works out
// arrival times, and whether the GPS average speed stands in for it while a receiver or the
// simulator runs. Modeless: the values count from OK on.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace NBRClient {

class ETASpeedForm : public QDialog {
  Q_OBJECT

 public:
  // Centred over `owner` (the main window) when there is one.
  explicit ETASpeedForm(QWidget* owner = nullptr);
  ~ETASpeedForm() override;

  // Fills the controls from the settings and centres the dialog; reported, never thrown.
  void Form_Load();
  // Saves a speed only when it is a number, the check box always, and closes.
  void OKButton_Click();

  QLineEdit* SpeedText() const { return speed_; }
  QCheckBox* GPSSpeedCheck() const { return gpsSpeed_; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QWidget* owner_ = nullptr;
  QLineEdit* speed_ = nullptr;
  QCheckBox* gpsSpeed_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace NBRClient
