#include "PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace NBRClient {

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  // The format is set before the text, so the text is never read as markup, not even once.
  auto* label = MakePlain(new QLabel(parent));
  label->setText(text);
  return label;
}

QLabel* MakePlain(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  return label;
}

QMessageBox::StandardButton ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, const QString& detail) {
  QMessageBox box(icon, title, {}, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  if (!detail.isEmpty()) {
    box.setInformativeText(detail);
    // The box's text format does not reach the label of its detail.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) MakePlain(label);
  }
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

}  // namespace NBRClient
