/*
 * Shows a colour as the background of a clickable frame and links a button to a sound box. Both
 * pickers return an optional value, and an empty one leaves the control unchanged.
 */
#include "StylePickers.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "ClientContext.h"
#include "Color.h"
#include "ConfigForm.h"
#include "Prompt.h"

namespace NBRClient {

ColorSwatch::ColorSwatch(ConfigForm& form, const QString& name) : ColorSwatch(form.prompt(), &form, name) {}

ColorSwatch::ColorSwatch(Prompt& prompt, QWidget* owner, const QString& name) : prompt_(prompt), owner_(owner) {
  setObjectName(name);
  setFrameShape(QFrame::Box);
  // Without this the frame would not paint the palette's Window colour that SetColor changes.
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
  // Releasing outside the frame calls the click off, as with a button.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  try {
    if (const auto chosen = prompt_.ChooseColor(owner_, MapKit::ToQColor(color_)))
      SetColor(MapKit::ToColorNumber(*chosen));
  } catch (...) {
    // A colour not chosen: the swatch stays as it was.
    ReportCaught(owner_->objectName().toStdString() + ":" + objectName().toStdString() + "_Click");
  }
}

void ConnectSoundPicker(ConfigForm& form, QPushButton* button, QLineEdit* box) {
  // With the box as context, the connection ends when the box is destroyed.
  QObject::connect(button, &QPushButton::clicked, box, [&form, box] {
    if (const auto file = form.PickFile("WAV Sound (*.wav)|*.wav|All Files (*.*)|*.*")) box->setText(*file);
  });
}

}  // namespace NBRClient
