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
  contents_ += QString::fromStdString(text);
  KeepNewest();
  Show();
}

void ConsoleWindow::KeepNewest() {
  if (contents_.size() > kMaxCharacters) contents_ = contents_.right(kMaxCharacters);
}

void ConsoleWindow::Show() {
  QString shown = contents_;
  shown.replace("\r\n", "\n");
  text_->setPlainText(shown);
  text_->moveCursor(QTextCursor::End);
  text_->ensureCursorVisible();
}

bool ConsoleWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    KeepNewest();
    Show();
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
