#pragma once
// The modal "Perimeter Settings" dialog: edits one alert perimeter. Every switch, threshold,
// range and centre edit is written into the perimeter at once, so the scans see it while the
// user edits; OK then sets the name and makes the perimeter active, or refuses, with a
// message, a centre off the globe or a negative range. Cancel, Esc and the close box put back
// the values the perimeter had when it was handed over.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QString>

#include "Perimeter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace NBRClient {

class Prompt;

class SAPPerimeterConfigForm : public QDialog {
  Q_OBJECT

 public:
  // What the editor uses of the rest of the client; an empty callback leaves the city
  // button without effect.
  struct Host {
    // Shows the city picker modally with its top left corner at `place` (screen pixels);
    // every click on a city hands over that city's latitude and longitude texts.
    using CityClick = std::function<void(const QString& latitude, const QString& longitude)>;
    std::function<void(QWidget* owner, QPoint place, CityClick onCity)> ShowCityPicker;
    // Where a refused value is told; without one, in the desktop's message box.
    NBRClient::Prompt* Prompt = nullptr;
  };

  explicit SAPPerimeterConfigForm(Host host, QWidget* parent = nullptr);
  ~SAPPerimeterConfigForm() override;

  // Binds the editor to the perimeter and fills every control from it.
  void LoadPerimeter(std::shared_ptr<NBRSAP::Perimeter> perimeter);
  // True when the editor was last closed other than by OK; false before the first close.
  bool Cancelled = false;

  void RefreshDescription();
  void FillCombos();
  // The name of the editor's weather list to its code (100 for any other text), and a code
  // to its place in that list (28, "Other", for any other code).
  static std::int16_t WeatherCodeFromName(const QString& name);
  static int WeatherListIndex(std::int16_t code);

  // Each time the editor becomes active: an empty name becomes "My Perimeter", selected.
  void Form_Activate();
  void OKButton_Click();
  // Cancel, Esc and the close box.
  void reject() override;

  // ---- State tests read ----
  const std::shared_ptr<NBRSAP::Perimeter>& Perimeter() const { return perimeter_; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* CityButton() const { return city_; }
  QTextEdit* SAPText() const { return description_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Build();
  // Runs a change handler: writes into the bound perimeter and refreshes the description.
  void Changed(const std::function<void(NBRSAP::Perimeter&)>& write);
  void CityButton_Click();
  // Fills the two centre boxes, each showing the start of its text.
  void ShowCentre(const QString& latitude, const QString& longitude);
  // The range and centre boxes: the number one holds, read as its store reads it (nothing
  // when it holds none), the bounds the perimeter takes it within and what the user is told
  // of a number beyond them, and the number when it lies within them.
  struct Limit {
    double low, high;
    const char* refusal;
  };
  std::optional<double> Typed(const QLineEdit* box) const;
  Limit LimitOf(const QLineEdit* box) const;
  std::optional<double> Storable(const QLineEdit* box) const;
  void StoreRange();
  void StoreLatitude();
  void StoreLongitude();

  Host host_;
  std::shared_ptr<NBRSAP::Perimeter> perimeter_;
  NBRSAP::Perimeter original_;
  // The control fills that run while the perimeter is bound.
  std::vector<std::function<void(const NBRSAP::Perimeter&)>> fills_;
  QLineEdit* name_ = nullptr;
  QLineEdit* range_ = nullptr;
  QLineEdit* latitude_ = nullptr;
  QLineEdit* longitude_ = nullptr;
  QComboBox* sky_ = nullptr;
  QComboBox* direction_ = nullptr;
  QComboBox* weather_ = nullptr;
  QTextEdit* description_ = nullptr;
  QPushButton* city_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace NBRClient
