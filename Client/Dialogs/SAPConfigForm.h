#pragma once
// The modal "Storm Alert Perimeter" dialog: the perimeters of the perimeter manager with a
// tick for each one's active flag, Add, Modify and Remove through the perimeter editor, and
// the two alert options. Ticks and edits change the shared perimeters at once; Apply stores
// the options, saves the perimeter file and has the maps redraw their perimeters.
#include <cstdint>
#include <functional>
#include <memory>

#include <QDialog>
#include <QString>

#include "CheckedList.h"
#include "SAPPerimeterConfigForm.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRSAP {
class SAPManager;
}

namespace NBRClient {

class Prompt;

class SAPConfigForm : public QDialog {
  Q_OBJECT

 public:
  // What the dialog uses of the rest of the client. SAP, Config and Prompt are required.
  struct Host {
    std::shared_ptr<NBRSAP::SAPManager> SAP;
    std::shared_ptr<NBRConfig::ConfigurationManager> Config;
    NBRClient::Prompt* Prompt = nullptr;
    // Has every open map rebuild its perimeter layer.
    std::function<void()> RefreshPerimeter;
    // How the editor shows the city picker.
    SAPPerimeterConfigForm::Host Editor;
  };

  explicit SAPConfigForm(Host host, QWidget* parent = nullptr);
  ~SAPConfigForm() override;

  // The plain-language sentence of a perimeter: "Alert me to ... within N miles of my
  // location (latitude, longitude)."
  static QString GetDescription(const NBRSAP::Perimeter& perimeter);
  // The sentence's sky cover word and present-weather name; empty for a value not known.
  static QString SkyCoverName(std::int16_t sky);
  static QString WeatherName(std::int16_t code);

  // Rebuilds the list from the perimeters; row i is perimeter i.
  void RefreshList();
  // Stores the options, saves the perimeter file and redraws; false when the save failed.
  bool Apply();

  void SAPAddButton_Click();
  void SAPModifyButton_Click();
  void SAPRemoveButton_Click();

  // ---- State tests read ----
  QTreeWidget* SAPList() const { return rows_->List(); }
  QPushButton* AddButton() const { return rows_->AddButton(); }
  QPushButton* ModifyButton() const { return rows_->ModifyButton(); }
  QPushButton* RemoveButton() const { return rows_->RemoveButton(); }
  QCheckBox* SoundAlarmCheck() const { return soundAlarm_; }
  QCheckBox* AutoCenterCheck() const { return autoCenter_; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* ApplyButton() const { return apply_; }
  // Says which perimeters the list lacks; none after a file that loaded whole.
  QLabel* NotListedLabel() const { return notListed_; }

 private:
  void Build();
  // Shows the editor on the perimeter at the position; true when it was cancelled.
  bool Edit(int position);
  void SAPList_ItemCheck(int position, bool ticked);

  Host host_;
  CheckedList* rows_ = nullptr;
  QLabel* notListed_ = nullptr;
  QCheckBox* soundAlarm_ = nullptr;
  QCheckBox* autoCenter_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace NBRClient
