#pragma once
// The page of one drawing style of an area product: colour, outline width, fill opacity,
// the texts drawn with the area and the alert sound. Warnings carry direction, speed and
// expiry switches; watches, discussions and outlooks the effective time. The blink controls
// and the warnings' "Show Icons" are never shown but carry the stored values through Apply.
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace NBRConfig {
struct StormElementConfig;
}

namespace NBRClient {

class ColorSwatch;
class ConfigForm;

// The label beside an opacity slider: "Border only", "Solid fill" or the percentage.
QString OpacityText(int value);

class StylePage {
 public:
  enum class Switches { Warning, Effective };

  // Builds the controls in page `page` of the dialog, named as elements of the product's
  // control arrays ("STWColor(0)").
  StylePage(ConfigForm& form, int page, const QString& prefix, int index, Switches switches);

  void Load(const NBRConfig::StormElementConfig& style);
  // Raises when the border width or the kept blink rate is no 16-bit whole number.
  void Check() const;
  void Save(NBRConfig::StormElementConfig& style) const;

  ColorSwatch* Color;
  QLineEdit* BorderText;
  QSlider* TransparencySlider;
  QLabel* TransparencyLabel;
  QCheckBox* DescCheck;
  QCheckBox* DirectionCheck = nullptr;  // warnings
  QCheckBox* SpeedCheck = nullptr;      // warnings
  QCheckBox* TimeCheck;                 // expiry for warnings, effective time for the others
  QCheckBox* IconCheck = nullptr;       // warnings, never shown
  QLineEdit* SoundText;
  QCheckBox* BlinkCheck;                // never shown
  QLineEdit* BlinkText;                 // never shown

 private:
  QString title_;
  Switches switches_;
};

}  // namespace NBRClient
