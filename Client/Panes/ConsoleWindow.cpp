#include "ConsoleWindow.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "NamedFont.h"

namespace NBRClient {

ConsoleWindow::ConsoleWindow(std::shared_ptr<Console> console, QWidget* parent)
    : QWidget(parent), console_(std::move(console)), text_(new QPlainTextEdit(this)), flush_(this, [this] { AddPending(); }) {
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
    ShowEnd();
  }
}

ConsoleWindow::~ConsoleWindow() { connection_.Reset(); }

void ConsoleWindow::OnOutput(const std::string& text) {
  // Laid out once a turn: a flood of lines laid out one by one took a millisecond each.
  pending_ += QString::fromStdString(text);
  // Only the newest kMaxCharacters can be shown; one more tells a line end split by the cut.
  if (pending_.size() > 4 * kMaxCharacters) pending_.remove(0, pending_.size() - kMaxCharacters - 1);
  flush_.Ask();
}

void ConsoleWindow::AddPending() {
  if (pending_.isEmpty()) return;
  const bool following = AtEnd();
  int top = following ? 0 : text_->cursorForPosition(QPoint(0, 0)).position();
  QString added;
  added.swap(pending_);
  // A CR LF split between two outputs ends one line, not two.
  const bool splitsLineEnd = contents_.endsWith('\r') && added.startsWith('\n');
  contents_ += added;
  const QString dropped = DropOldest();
  if (splitsLineEnd || added.size() >= kMaxCharacters) {
    Show();
    top -= static_cast<int>(ShownLength(dropped));
  } else {
    Append(added);
    top -= RemoveFromStart(dropped);
  }
  KeepPlace(following, top);
}

QString ConsoleWindow::DropOldest() {
  if (contents_.size() <= kMaxCharacters) return {};
  QString dropped = contents_.left(contents_.size() - kMaxCharacters);
  contents_.remove(0, dropped.size());
  return dropped;
}

qsizetype ConsoleWindow::ShownLength(const QString& dropped) const {
  // A CR LF shows as one line end; one split by the cut keeps its line end.
  qsizetype shown = dropped.size() - dropped.count(QStringLiteral("\r\n"));
  if (dropped.endsWith('\r') && contents_.startsWith('\n')) --shown;
  return shown;
}

void ConsoleWindow::Append(QString added) {
  // Only the new text is laid out: setting the whole text again laid out every earlier line.
  added.replace("\r\n", "\n");
  QTextCursor end(text_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(added);
}

int ConsoleWindow::RemoveFromStart(const QString& dropped) {
  if (dropped.isEmpty()) return 0;
  // The box loses what the text lost, from its start, rather than being set again whole.
  const int shown = static_cast<int>(ShownLength(dropped));
  QTextCursor start(text_->document());
  start.setPosition(shown, QTextCursor::KeepAnchor);
  start.removeSelectedText();
  return shown;
}

bool ConsoleWindow::AtEnd() const {
  // A pane out of sight has not been scrolled by anyone.
  const QScrollBar* bar = text_->verticalScrollBar();
  return !text_->isVisible() || bar->value() >= bar->maximum();
}

void ConsoleWindow::KeepPlace(bool following, int topPosition) {
  if (following) return ShowEnd();
  // The line that was at the top stays there; when it was dropped, the oldest line left.
  const QTextBlock block = text_->document()->findBlock(std::max(topPosition, 0));
  int line = block.firstLineNumber();
  if (const QTextLayout* layout = block.layout(); layout && topPosition > block.position()) {
    const QTextLine inBlock = layout->lineForTextPosition(topPosition - block.position());
    if (inBlock.isValid()) line += inBlock.lineNumber();
  }
  text_->verticalScrollBar()->setValue(line);
}

void ConsoleWindow::ShowEnd() {
  text_->moveCursor(QTextCursor::End);
  text_->ensureCursorVisible();
  // The cursor's line in sight may leave the bar short of its end, which would read as scrolled up.
  text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void ConsoleWindow::Show() {
  QString shown = contents_;
  shown.replace("\r\n", "\n");
  text_->setPlainText(shown);
}

bool ConsoleWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    Flush();
    const bool following = AtEnd();
    const int top = following ? 0 : text_->cursorForPosition(QPoint(0, 0)).position();
    const QString dropped = DropOldest();
    if (!dropped.isEmpty()) Show();
    KeepPlace(following, top - static_cast<int>(ShownLength(dropped)));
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
