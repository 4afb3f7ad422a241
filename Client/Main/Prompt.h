#pragma once
// Everything through which the client asks the user or hands something to the desktop:
// questions, notices, file dialogs, modal windows, web pages and other programs. The
// running client uses DesktopPrompt; tests answer with their own, so nothing ever blocks.
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QDialog;
class QWidget;

namespace NBRClient {

class Prompt {
 public:
  virtual ~Prompt() = default;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
  // A notice with an OK button.
  virtual void Inform(QWidget* parent, const QString& title, const QString& text) = 0;
  // The file chosen in an open or save dialog; nothing when the user cancels.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) = 0;
  virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) = 0;
  // Shows a window modally and returns its result.
  virtual int ShowModal(QDialog& dialog) = 0;
  // Opens an http or https address in the browser; false for any other address.
  virtual bool OpenUrl(const QString& url) = 0;
  // Starts a program without waiting for it; false when it cannot be started.
  virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
};

// The real dialogs, message boxes, browser and processes of the desktop.
class DesktopPrompt : public Prompt {
 public:
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  void Inform(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
  std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) override;
  int ShowModal(QDialog& dialog) override;
  bool OpenUrl(const QString& url) override;
  bool StartProgram(const QString& program, const QStringList& arguments) override;
};

// True for an address the client may hand to the browser: http or https with a host.
bool IsWebAddress(const QString& url);

}  // namespace NBRClient
