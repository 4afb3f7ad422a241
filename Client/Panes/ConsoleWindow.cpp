#include "ConsoleWindow.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "NamedFont.h"

namespace NBRClient {

ConsoleWindow::ConsoleWindow(std::shared_ptr<Console> console, QWidget* parent)
    : QWidget(parent), console_(std::move(console)), text_(new QPlainTextEdit(this)) {
  setWindowTitle("Console");
  if (!parent) setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  text_->setReadOnly(true);
  text_->setUndoRedoEnabled(false);  // outputs are added at the end, never undone
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setFont(MapKit::NamedFont("Courier New", 8.25, false, QFont::Monospace));
  text_->installEventFilter(this);

  if (console_) {
    connection_ = Platform::ScopedConnection(
        console_->OutputEvent, console_->OutputEvent.Connect([this](const std::string& text) { OnOutput(text); }));
    // Until its first output or activation a newly opened pane shows the whole run.
    contents_ = QString::fromStdString(console_->GetOutput());
    Show();
  }
}

ConsoleWindow::~ConsoleWindow() { connection_.Reset(); }

void ConsoleWindow::OnOutput(const std::string& text) {
  const QString added = QString::fromStdString(text);
  // A CR LF split between two outputs ends one line, not two.
  const bool splitsLineEnd = contents_.endsWith('\r') && added.startsWith('\n');
  contents_ += added;
  const QString dropped = DropOldest();
  if (splitsLineEnd) return Show();
  Append(added);
  if (dropped.isEmpty()) return;
  // The box loses what the text lost, from its start: setting the newest 10000 characters
  // again laid them all out again for every output, a flood of lines taking milliseconds each.
  // A CR LF shows as one line end; one split by the cut keeps its line end.
  qsizetype shown = dropped.size() - dropped.count(QStringLiteral("\r\n"));
  if (dropped.endsWith('\r') && contents_.startsWith('\n')) --shown;
  QTextCursor start(text_->document());
  start.setPosition(static_cast<int>(shown), QTextCursor::KeepAnchor);
  start.removeSelectedText();
  ShowEnd();
}

QString ConsoleWindow::DropOldest() {
  if (contents_.size() <= kMaxCharacters) return {};
  QString dropped = contents_.left(contents_.size() - kMaxCharacters);
  contents_.remove(0, dropped.size());
  return dropped;
}

void ConsoleWindow::Append(QString added) {
  // Only the new text is laid out: setting the whole text again for every output laid out
  // every earlier line again, a launch's hundred lines a hundred times.
  added.replace("\r\n", "\n");
  QTextCursor end(text_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(added);
  ShowEnd();
}

void ConsoleWindow::ShowEnd() {
  text_->moveCursor(QTextCursor::End);
  text_->ensureCursorVisible();
}

void ConsoleWindow::Show() {
  QString shown = contents_;
  shown.replace("\r\n", "\n");
  text_->setPlainText(shown);
  ShowEnd();
}

bool ConsoleWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    if (!DropOldest().isEmpty())
      Show();
    else
      ShowEnd();
  }
  return QWidget::event(e);
}

bool ConsoleWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == text_ && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    emit keyDown(key->key(), key->modifiers());
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace NBRClient
