#pragma once
// The console pane: the newest part of the console's text in a fixed-width text box. What the
// console writes during one turn of the event loop is added in one step at its end; the box
// follows the newest line unless the user scrolled up, who stays there until back at the end.
// Key presses go to the main window's shortcuts.
#include <memory>
#include <string>

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "Console.h"
#include "Event.h"
#include "OncePerTurn.h"

namespace NBRClient {

class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  // How much text the pane keeps after an output or an activation.
  static constexpr int kMaxCharacters = 10000;

  explicit ConsoleWindow(std::shared_ptr<Console> console, QWidget* parent = nullptr);
  ~ConsoleWindow() override;

  QPlainTextEdit* Text() const { return text_; }
  // The pane's text as the console wrote it (CR LF line ends), up to the last turn's end.
  const QString& Contents() const { return contents_; }
  // Adds what the console wrote since the last turn now, rather than at the next turn.
  void Flush() { flush_.RunNow(); }

 signals:
  // Every key pressed in the pane, for the main window; the pane itself ignores it.
  void keyDown(int key, Qt::KeyboardModifiers shift);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OnOutput(const std::string& text);
  // Adds the text gathered since the last turn.
  void AddPending();
  // Drops the oldest text beyond kMaxCharacters; gives what it dropped.
  QString DropOldest();
  // How many characters of the box the dropped text took.
  qsizetype ShownLength(const QString& dropped) const;
  void Show();
  void Append(QString added);
  // Drops from the box what the text dropped from its start; gives how many characters.
  int RemoveFromStart(const QString& dropped);
  // Whether the box shows the end of the text: it then follows what is added.
  bool AtEnd() const;
  // After a change: the end in sight when following, else the text that was at the top.
  void KeepPlace(bool following, int topPosition);
  // The cursor at the end of the text, in sight.
  void ShowEnd();

  std::shared_ptr<Console> console_;
  Platform::ScopedConnection connection_;
  QPlainTextEdit* text_;
  QString contents_;
  // Written since the last turn, not yet in the box.
  QString pending_;
  OncePerTurn flush_;
};

}  // namespace NBRClient
