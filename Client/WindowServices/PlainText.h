#pragma once
// Text from outside (feeds, catalogs, settings, engine replies, GPS input) is shown as it is,
// never as markup: Qt reads a label, tooltip or message that looks like HTML as rich text,
// and rich text loads the pictures it names, local files included.
#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

namespace NBRClient {

// A label that shows its text literally.
QLabel* PlainLabel(const QString& text = {}, QWidget* parent = nullptr);
inline QLabel* PlainLabel(QWidget* parent) { return PlainLabel(QString(), parent); }
// Makes an existing label show its text literally; returns it.
QLabel* MakePlain(QLabel* label);
// A modal message box whose text, and the detail under it where one is given, are shown
// literally; the button pressed.
QMessageBox::StandardButton ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                             const QString& detail = {});
// A tooltip that shows `text` literally (tooltips have no plain mode of their own).
QString PlainToolTip(const QString& text);

}  // namespace NBRClient
