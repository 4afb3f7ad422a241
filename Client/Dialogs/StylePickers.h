#pragma once
// The pickers the storm-tracking pages share: a colour swatch that opens the colour dialog
// on a click, and the "..." button that puts a chosen wave file into an "Alert Sound:" box.
// Neither touches the settings: the pages read them back on Apply.
#include <cstdint>

#include <QFrame>

class QLineEdit;
class QPushButton;

namespace NBRClient {

class ConfigForm;
class Prompt;

class ColorSwatch : public QFrame {
  Q_OBJECT

 public:
  // `name` is the control's name; a click asks the prompt for a colour over `owner`, the
  // dialog that names the source of a failure.
  ColorSwatch(Prompt& prompt, QWidget* owner, const QString& name);
  ColorSwatch(ConfigForm& form, const QString& name);

  // The colour as a colour number (red + 256 * green + 65536 * blue).
  std::int32_t Color() const { return color_; }
  void SetColor(std::int32_t color);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Prompt& prompt_;
  QWidget* owner_;
  std::int32_t color_ = 0;
};

// Opens the open-file dialog for wave files from the button; the chosen path replaces the
// box's text, a cancel leaves it.
void ConnectSoundPicker(ConfigForm& form, QPushButton* button, QLineEdit* box);

}  // namespace NBRClient
