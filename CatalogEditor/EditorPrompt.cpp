/*
 * Turns the editor's questions into desktop dialogs and folds their outcomes into plain values, so
 * that callers deal with an answer, an empty optional or false instead of Qt's codes.
 */
#include "EditorPrompt.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "PlainText.h"

namespace NBRCatalogEditor {

EditorPrompt::Answer DesktopEditorPrompt::AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) {
  switch (NBRClient::ShowPlainMessage(parent, QMessageBox::Question, title, text,
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Escape and the close box land here with the Cancel button, so leaving the question
    // unanswered counts as Cancel.
    default: return Answer::Cancel;
  }
}

std::optional<QString> DesktopEditorPrompt::SaveFileNameFrom(QWidget* parent, const QString& filter,
                                                             const QString& initialFile) {
  // The name is taken as typed: the dialog adds no extension.
  const QString file = QFileDialog::getSaveFileName(parent, {}, initialFile, filter);
  // Qt reports a cancelled dialog as an empty name.
  if (file.isEmpty()) return std::nullopt;
  return file;
}

bool DesktopEditorPrompt::OpenDocument(const QString& file) {
  if (!QFileInfo(file).isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace NBRCatalogEditor
