#pragma once
// Page 37, "Symbol Settings": how a surface-observation station is drawn. One of four
// styles, each with a preset of the page's switches; the parts of the station plot; symbol
// size, spacing and colour; shadow; pressure unit; six label fonts. Eight switches live in
// the observation section of the configuration, the rest in the per-user settings store.
#include <array>
#include <string>

#include <QObject>

#include "Font.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace NBRConfig {
struct METARConfig;
}

namespace NBRClient {

class ColorSwatch;
class ConfigForm;

class ObsSymbolPage : public QObject {
  Q_OBJECT

 public:
  explicit ObsSymbolPage(ConfigForm& form);

  // Each statement on its own: one that fails leaves its control as it was.
  void Load(const NBRConfig::METARConfig& metar);
  // Writes what the controls hold.
  void Save(NBRConfig::METARConfig& metar);

  // The preset of a style option (0 "Standard METAR" .. 3 "Wind Vectors").
  void ApplyObsStyle(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetFont(Font& font);
  // Refuses a size or spacing out of range when the box is left.
  void CheckRange(QLineEdit* box, double highest, const char* title, const char* value, const char* fallback);

  ConfigForm& form_;
  std::array<QRadioButton*, 4> STObsStyle{};
  QCheckBox* STObsStationCheck;
  QCheckBox* STObsTempCheck;
  QCheckBox* STObsDewCheck;
  QCheckBox* STObsWindCheck;
  QCheckBox* STObsSkyCheck;
  QCheckBox* STObsPresCheck;
  QCheckBox* STObsPresRiseCheck;
  QCheckBox* STObsWeatherCheck;
  QCheckBox* STObsVisCheck;
  QCheckBox* STObsWaveCheck;
  QCheckBox* STObsShadowCheck;
  QComboBox* STObsPresUnitCombo;
  QLineEdit* STObsSymbolSize;
  QLineEdit* STObsSymbolSpacing;
  ColorSwatch* STObsSymbolColor;
  std::array<QPushButton*, 6> fontButtons_{};
  std::array<Font, 6> fonts_{};  // station, temperature, dewpoint, pressure, visibility, wave height
};

}  // namespace NBRClient
