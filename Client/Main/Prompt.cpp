/*
 * Carries out the client's prompts with Qt's dialogs, browser and process calls. The questions,
 * notices and dialogs return once the user has answered, while web pages and programs are handed
 * to the desktop and not waited for.
 */
#include "Prompt.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace NBRClient {

bool IsWebAddress(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // A relative text such as "page.html" parses as a valid URL but has no host, so the host is
  // tested as well.
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

bool DesktopPrompt::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  // No is the default button, so a stray Enter does not count as consent.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void DesktopPrompt::Inform(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

std::optional<QString> DesktopPrompt::OpenFileName(QWidget* parent, const QString& filter) {
  const QString file = QFileDialog::getOpenFileName(parent, {}, {}, filter);
  // Qt reports a cancelled dialog as an empty string.
  if (file.isEmpty()) return std::nullopt;
  return file;
}

std::optional<QString> DesktopPrompt::SaveFileName(QWidget* parent, const QString& filter) {
  const QString file = QFileDialog::getSaveFileName(parent, {}, {}, filter);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

int DesktopPrompt::ShowModal(QDialog& dialog) { return dialog.exec(); }

bool DesktopPrompt::OpenUrl(const QString& url) {
  // openUrl would pass other schemes, such as file or mailto, to whatever program the desktop has
  // for them, so they are turned away first.
  if (!IsWebAddress(url)) return false;
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

bool DesktopPrompt::StartProgram(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace NBRClient
