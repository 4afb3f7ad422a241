#pragma once
// The console pane: the newest part of the console's text in a fixed-width text box that
// follows every output. Key presses go to the main window's shortcuts.
#include <memory>
#include <string>

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "Console.h"
#include "Event.h"

namespace NBRClient {

class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  // How much text the pane keeps after an output or an activation.
  static constexpr int kMaxCharacters = 10000;

  explicit ConsoleWindow(std::shared_ptr<Console> console, QWidget* parent = nullptr);
  ~ConsoleWindow() override;

  QPlainTextEdit* Text() const { return text_; }
  // The pane's text as the console wrote it (CR LF line ends).
  const QString& Contents() const { return contents_; }

 signals:
  // Every key pressed in the pane, for the main window; the pane itself ignores it.
  void keyDown(int key, Qt::KeyboardModifiers shift);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OnOutput(const std::string& text);
  // Drops the oldest text beyond kMaxCharacters; gives what it dropped.
  QString DropOldest();
  void Show();
  void Append(QString added);
  // The cursor at the end of the text, in sight.
  void ShowEnd();

  std::shared_ptr<Console> console_;
  Platform::ScopedConnection connection_;
  QPlainTextEdit* text_;
  QString contents_;
};

}  // namespace NBRClient
