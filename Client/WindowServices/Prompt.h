#pragma once
// Everything through which the client asks the user or hands something to the desktop:
// questions, notices and error boxes, file, colour and font dialogs, modal windows, web
// pages and other programs. The running client uses DesktopPrompt; tests answer with their
// own, so nothing ever blocks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>

class QDialog;
class QWidget;

namespace NBRClient {

class Prompt {
 public:
  virtual ~Prompt() = default;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
  // The same question with a detail under it (what became of a file); a prompt that answers
  // from code may take it as the question alone.
  virtual bool AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    static_cast<void>(detail);
    return AskYesNo(parent, title, text);
  }
  // A notice with an OK button.
  virtual void Inform(QWidget* parent, const QString& title, const QString& text) = 0;
  // A warning with an OK button; a notice where the prompt has no warning of its own.
  virtual void Warn(QWidget* parent, const QString& title, const QString& text) { Inform(parent, title, text); }
  // A failure the user must see, with an OK button.
  virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
  // A warning the user closes when they will, that holds nothing meanwhile (not the start,
  // not the queue): shown, and returns at once. Another one with the same title while the
  // first is open joins it. A prompt that answers from code takes it as a warning.
  virtual void Notify(QWidget* parent, const QString& title, const QString& text) { Warn(parent, title, text); }
  // The file chosen in an open or save dialog; nothing when the user cancels.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) = 0;
  virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) = 0;
  // The colour or font chosen in the colour or font dialog opened on `initial`; nothing
  // when the user cancels.
  virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
  virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) = 0;
  // Shows a window modally and returns its result.
  virtual int ShowModal(QDialog& dialog) = 0;
  // Shows a window modal to the user and returns at once: `closed` gets its result once it
  // has closed. A prompt that answers from code answers here as ShowModal does.
  virtual void Open(QDialog& dialog, std::function<void(int)> closed) { closed(ShowModal(dialog)); }
  // Opens an http or https address in the browser; false for any other address.
  virtual bool OpenUrl(const QString& url) = 0;
  // Starts a program without waiting for it; false when it cannot be started.
  virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
};

// The real dialogs, message boxes, browser and processes of the desktop.
class DesktopPrompt : public Prompt {
 public:
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  bool AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text, const QString& detail) override;
  void Inform(QWidget* parent, const QString& title, const QString& text) override;
  void Warn(QWidget* parent, const QString& title, const QString& text) override;
  void ShowError(QWidget* parent, const QString& title, const QString& text) override;
  void Notify(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
  std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) override;
  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
  std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
  int ShowModal(QDialog& dialog) override;
  void Open(QDialog& dialog, std::function<void(int)> closed) override;
  bool OpenUrl(const QString& url) override;
  bool StartProgram(const QString& program, const QStringList& arguments) override;
};

// Another prompt until it is closed, and from then on nothing: no question, notice, file
// dialog or modal window is shown (a question reads as No, a dialog as cancelled). The
// client closes it as the main window begins to unload: nobody is there to answer, and a
// modal window would hold the shut-down. Web pages and programs are not dialogs and still go.
class ClosablePrompt : public Prompt {
 public:
  explicit ClosablePrompt(std::shared_ptr<Prompt> open) : open_(std::move(open)) {}
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }

  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  bool AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text, const QString& detail) override;
  void Inform(QWidget* parent, const QString& title, const QString& text) override;
  void Warn(QWidget* parent, const QString& title, const QString& text) override;
  void ShowError(QWidget* parent, const QString& title, const QString& text) override;
  void Notify(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
  std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) override;
  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
  std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
  int ShowModal(QDialog& dialog) override;
  void Open(QDialog& dialog, std::function<void(int)> closed) override;
  bool OpenUrl(const QString& url) override;
  bool StartProgram(const QString& program, const QStringList& arguments) override;

 private:
  std::shared_ptr<Prompt> open_;
  bool closed_ = false;
};

// Runs `save`, a save of a user's file asked for in `window`: what the save tells of the file
// (left as it is, this session's version kept beside it) is shown in that window's own
// message, not in the general one. False when the save wrote nothing: the window then stays
// as it is, with the user's change in it. Raises what `save` raises, after showing what it told.
[[nodiscard]] bool SaveToldIn(Prompt& prompt, QWidget* window, const QString& title, const std::function<bool()>& save);
// As above where there is a prompt; without one the file notices alone tell what the save did.
[[nodiscard]] bool SaveToldIn(Prompt* prompt, QWidget* window, const QString& title, const std::function<bool()>& save);

// A file-dialog filter from the form "Description (*.a)|*.a|All Files (*.*)|*.*" (pairs of
// description and patterns joined by "|", patterns apart by ";") into the toolkit's form
// "Description (*.a);;All Files (*)". "*.*" means every file, also those without a dot.
QString FileDialogFilter(const QString& pairs);

// True for an address the client may hand to the browser: http or https with a host and
// no user name.
bool IsWebAddress(const QString& url);

}  // namespace NBRClient
