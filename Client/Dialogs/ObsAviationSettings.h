#pragma once
// The small modal dialog "Aviation METAR Settings": the colours of the four flight
// categories that the "Aviation" observation style draws with. Its OK writes them to the
// per-user settings at once, whatever becomes of the configuration dialog.
#include <array>

#include <QDialog>

namespace NBRClient {

class ColorSwatch;
class Prompt;

class ObsAviationSettings : public QDialog {
  Q_OBJECT

 public:
  ObsAviationSettings(Prompt& prompt, QWidget* parent = nullptr);

  // The settings-store value names and their defaults, in the order OK writes them.
  struct Category {
    const char* swatch;
    const char* name;
    const char* description;
    const char* value;
    int fallback;
  };
  static const std::array<Category, 4>& Categories();

 private:
  void Form_Load();
  void OKButton_Click();

  std::array<ColorSwatch*, 4> swatches_{};
};

}  // namespace NBRClient
