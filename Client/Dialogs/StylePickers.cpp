#include "StylePickers.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "Color.h"
#include "ConfigForm.h"
#include "Prompt.h"

namespace NBRClient {

ColorSwatch::ColorSwatch(ConfigForm& form, const QString& name) : form_(form) {
  setObjectName(name);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  SetColor(0);
}

void ColorSwatch::SetColor(std::int32_t color) {
  color_ = color;
  QPalette shown = palette();
  shown.setColor(QPalette::Window, MapKit::ToQColor(color));
  setPalette(shown);
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  try {
    if (const auto chosen = form_.prompt().ChooseColor(&form_, MapKit::ToQColor(color_)))
      SetColor(MapKit::ToColorNumber(*chosen));
  } catch (...) {
    form_.ReportFailure("Config:" + objectName().toStdString() + "_Click");
  }
}

void ConnectSoundPicker(ConfigForm& form, QPushButton* button, QLineEdit* box) {
  QObject::connect(button, &QPushButton::clicked, box, [&form, box] {
    if (const auto file = form.PickFile("WAV Sound (*.wav)|*.wav|All Files (*.*)|*.*")) box->setText(*file);
  });
}

}  // namespace NBRClient
