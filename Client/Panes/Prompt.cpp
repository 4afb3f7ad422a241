/*
 * Puts Qt's stock modal dialogs behind one class, and hands web addresses and programs to the
 * desktop. Each chooser turns Qt's own sign of a cancel (an empty name, an invalid colour, a
 * cleared flag) into nullopt, so callers have one test for it. Two free functions stand apart: one
 * rewrites a pipe-separated filter in Qt's form, the other decides which addresses OpenUrl passes
 * on.
 */
#include "Prompt.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QProcess>
#include <QUrl>

namespace NBRClient {

bool IsWebAddress(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

// "Maps (*.nbr)|*.nbr;*.xml|All files|*.*" becomes "Maps (*.nbr *.xml);;All files (*)". A last
// part without a partner is dropped.
QString FileDialogFilter(const QString& pairs) {
  const QStringList parts = pairs.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // The toolkit reads the patterns from the last parentheses of the description.
    description.remove(QRegularExpression(R"(\s*\([^()]*\)\s*$)"));
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
      patterns << (pattern.trimmed() == "*.*" ? QStringLiteral("*") : pattern.trimmed());
    if (description.isEmpty() || patterns.isEmpty()) continue;
    filters << description + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

bool DesktopPrompt::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  // No is the default button, so a hasty Enter answers false.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void DesktopPrompt::Inform(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void DesktopPrompt::Warn(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void DesktopPrompt::ShowError(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

std::optional<QString> DesktopPrompt::OpenFileName(QWidget* parent, const QString& filter) {
  const QString file = QFileDialog::getOpenFileName(parent, {}, {}, filter);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

std::optional<QString> DesktopPrompt::SaveFileName(QWidget* parent, const QString& filter) {
  const QString file = QFileDialog::getSaveFileName(parent, {}, {}, filter);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

std::optional<QColor> DesktopPrompt::ChooseColor(QWidget* parent, const QColor& initial) {
  const QColor color = QColorDialog::getColor(initial, parent);
  if (!color.isValid()) return std::nullopt;
  return color;
}

std::optional<QFont> DesktopPrompt::ChooseFont(QWidget* parent, const QFont& initial) {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, initial, parent);
  // After a cancel the returned font is still a usable one, so just the flag tells.
  if (!ok) return std::nullopt;
  return font;
}

int DesktopPrompt::ShowModal(QDialog& dialog) { return dialog.exec(); }

bool DesktopPrompt::OpenUrl(const QString& url) {
  // The desktop would open other schemes too, local files among them, hence the check first.
  if (!IsWebAddress(url)) return false;
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

bool DesktopPrompt::StartProgram(const QString& program, const QStringList& arguments) {
  // The program outlives the client; true means it started, not that it succeeded.
  return QProcess::startDetached(program, arguments);
}

}  // namespace NBRClient
