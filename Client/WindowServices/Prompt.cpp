/*
 * Puts the client's questions, notices and choosers on Qt's dialogs, and lets a wrapper silence
 * them. DesktopPrompt sends its blocking messages through ShowPlainMessage, while Notify builds a
 * box of its own that does not block; the choosers turn a cancelled dialog into an empty optional.
 * ClosablePrompt forwards to the prompt it holds and tests closed_ at the start of each dialog
 * call, so a dialog already open when Close is called is not affected. The free functions check
 * web addresses, build file filters and report through a Prompt how a save went.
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

#include "KnownFile.h"
#include "PlainText.h"

namespace NBRClient {

bool IsWebAddress(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // A user name before the host ("good.com\@evil.com") makes the address read as one
  // site while it opens another; no page we open needs one.
  if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

bool SaveToldIn(Prompt& prompt, QWidget* window, const QString& title, const std::function<bool()>& save) {
  // Must exist before save runs, so that it can take what the save tells.
  Platform::HeldFileNotices told;
  bool saved = false;
  try {
    saved = save();
  } catch (...) {
    // Where this session's version went, before the window reports the failure itself.
    if (!told.Texts().empty()) prompt.Warn(window, title, QString::fromStdString(told.Text()));
    // The caller still gets the original exception; "Nothing was saved." is not shown on this
    // path.
    throw;
  }
  // A save that succeeds with nothing told stays silent. One that succeeds with notices warns and
  // still returns true; one that fails without notices gets the general sentence.
  if (!told.Texts().empty() || !saved)
    prompt.Warn(window, title,
                told.Texts().empty() ? QStringLiteral("Nothing was saved.") : QString::fromStdString(told.Text()));
  return saved;
}

bool SaveToldIn(Prompt* prompt, QWidget* window, const QString& title, const std::function<bool()>& save) {
  // Without a prompt no notices are gathered here, and a false result reaches the caller with no
  // message.
  return prompt ? SaveToldIn(*prompt, window, title, save) : save();
}

// Walks the parts two at a time: "Maps (*.a)|*.a;*.b" has its description cut to "Maps" and comes
// out as "Maps (*.a *.b)". A last description without patterns is ignored, because the loop needs
// i + 1 to be a valid index.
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
    // Drops a pair that would give a filter with no name or no patterns, such as "(*.a)|*.a",
    // whose description is empty once its parentheses are cut.
    if (description.isEmpty() || patterns.isEmpty()) continue;
    filters << description + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

bool DesktopPrompt::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  // No is the default button, so pressing Enter without choosing does not agree to anything.
  return ShowPlainMessage(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

bool DesktopPrompt::AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text,
                                       const QString& detail) {
  return ShowPlainMessage(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                          detail) == QMessageBox::Yes;
}

void DesktopPrompt::Inform(QWidget* parent, const QString& title, const QString& text) {
  ShowPlainMessage(parent, QMessageBox::Information, title, text);
}

void DesktopPrompt::Warn(QWidget* parent, const QString& title, const QString& text) {
  ShowPlainMessage(parent, QMessageBox::Warning, title, text);
}

void DesktopPrompt::ShowError(QWidget* parent, const QString& title, const QString& text) {
  ShowPlainMessage(parent, QMessageBox::Critical, title, text);
}

// Returns while the box is still open, so the box lives on the heap and deletes itself when
// closed. Without a parent there is nothing to search, and each call opens its own box.
void DesktopPrompt::Notify(QWidget* parent, const QString& title, const QString& text) {
  // One box per title: what comes while it is open is added to it.
  for (QMessageBox* open : parent ? parent->findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly)
                                  : QList<QMessageBox*>()) {
    // The title is compared through a property set below, which also keeps other message boxes of
    // the same parent out. A box that is closed but not yet deleted is no longer visible and must
    // not swallow the new text.
    if (open->property("nbrNotice").toString() != title || !open->isVisible()) continue;
    open->setText(open->text() + "\n\n" + text);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setProperty("nbrNotice", title);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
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
  // The colour dialog reports cancelling as an invalid colour.
  if (!color.isValid()) return std::nullopt;
  return color;
}

std::optional<QFont> DesktopPrompt::ChooseFont(QWidget* parent, const QFont& initial) {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, initial, parent);
  // A cancelled font dialog still returns a font, the initial one, so only ok tells the two apart.
  if (!ok) return std::nullopt;
  return font;
}

int DesktopPrompt::ShowModal(QDialog& dialog) { return dialog.exec(); }

void DesktopPrompt::Open(QDialog& dialog, std::function<void(int)> closed) {
  // Connected before the dialog opens, so its result cannot be missed. The connection ends after
  // one result; otherwise a dialog opened a second time would also call the earlier callback.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [closed = std::move(closed)](int result) { closed(result); },
                   Qt::SingleShotConnection);
  dialog.open();
}

bool DesktopPrompt::OpenUrl(const QString& url) {
  if (!IsWebAddress(url)) return false;
  // Parsed in the same mode as in the check, so the address opened is the one that was checked.
  return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

bool DesktopPrompt::StartProgram(const QString& program, const QStringList& arguments) {
  // The program runs detached and goes on after the client exits.
  return QProcess::startDetached(program, arguments);
}

bool ClosablePrompt::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  // Once closed_ is set the held prompt is not called at all, and the answer is false, the same as
  // No.
  return !closed_ && open_->AskYesNo(parent, title, text);
}

bool ClosablePrompt::AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text,
                                        const QString& detail) {
  return !closed_ && open_->AskYesNoWithDetail(parent, title, text, detail);
}

void ClosablePrompt::Inform(QWidget* parent, const QString& title, const QString& text) {
  if (!closed_) open_->Inform(parent, title, text);
}

void ClosablePrompt::Warn(QWidget* parent, const QString& title, const QString& text) {
  if (!closed_) open_->Warn(parent, title, text);
}

void ClosablePrompt::Notify(QWidget* parent, const QString& title, const QString& text) {
  if (!closed_) open_->Notify(parent, title, text);
}

void ClosablePrompt::ShowError(QWidget* parent, const QString& title, const QString& text) {
  if (!closed_) open_->ShowError(parent, title, text);
}

std::optional<QString> ClosablePrompt::OpenFileName(QWidget* parent, const QString& filter) {
  if (closed_) return std::nullopt;
  return open_->OpenFileName(parent, filter);
}

std::optional<QString> ClosablePrompt::SaveFileName(QWidget* parent, const QString& filter) {
  if (closed_) return std::nullopt;
  return open_->SaveFileName(parent, filter);
}

std::optional<QColor> ClosablePrompt::ChooseColor(QWidget* parent, const QColor& initial) {
  if (closed_) return std::nullopt;
  return open_->ChooseColor(parent, initial);
}

std::optional<QFont> ClosablePrompt::ChooseFont(QWidget* parent, const QFont& initial) {
  if (closed_) return std::nullopt;
  return open_->ChooseFont(parent, initial);
}

int ClosablePrompt::ShowModal(QDialog& dialog) { return closed_ ? static_cast<int>(QDialog::Rejected) : open_->ShowModal(dialog); }

void ClosablePrompt::Open(QDialog& dialog, std::function<void(int)> closed) {
  // When closed, the callback runs before Open returns, so callers must have ready whatever it
  // uses.
  if (closed_)
    closed(QDialog::Rejected);
  else
    open_->Open(dialog, std::move(closed));
}

// Passes on without testing closed_, as StartProgram does.
bool ClosablePrompt::OpenUrl(const QString& url) { return open_->OpenUrl(url); }

bool ClosablePrompt::StartProgram(const QString& program, const QStringList& arguments) {
  return open_->StartProgram(program, arguments);
}

}  // namespace NBRClient
