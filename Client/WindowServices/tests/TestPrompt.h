#pragma once
// A prompt that answers from the test's script and remembers what it was asked.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>

#include "WindowServices/tests/QtApp.h"
#include "Prompt.h"

namespace NBRClient::Testing {

class TestPrompt : public Prompt {
 public:
  std::deque<bool> yesNoAnswers;         // Yes or No, in order; No when none is left
  std::deque<std::optional<QString>> files;  // chosen files; cancel when none is left
  std::deque<std::optional<QColor>> colors;  // chosen colours; cancel when none is left
  std::deque<std::optional<QFont>> fonts;    // chosen fonts; cancel when none is left
  // Handles a modal window (for example clicks one of its buttons); closes it by default.
  std::function<int(QDialog&)> onModal;
  // Handles a window opened without waiting; by default it is shown as a modal one.
  std::function<void(QDialog&, std::function<void(int)> closed)> onOpen;

  std::vector<QString> questions, notices, warnings, errors, urls, modals;
  std::vector<QString> details;  // the detail under each question asked with one
  std::vector<std::pair<QWidget*, QString>> warnedIn;  // the window and title of each warning
  std::vector<std::pair<QWidget*, QString>> askedIn;   // the window and title of each question
  std::vector<QString> notifications;  // messages that hold nothing (Notify)
  std::vector<QString> fileFilters;
  std::vector<std::pair<QString, QStringList>> programs;

  bool AskYesNoWithDetail(QWidget* parent, const QString& title, const QString& text, const QString& detail) override {
    details.push_back(detail);
    return TestPrompt::AskYesNo(parent, title, text);
  }
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override {
    questions.push_back(text);
    askedIn.emplace_back(parent, title);
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
  void Inform(QWidget*, const QString&, const QString& text) override { notices.push_back(text); }
  void Warn(QWidget* parent, const QString& title, const QString& text) override {
    warnings.push_back(text);
    warnedIn.emplace_back(parent, title);
  }
  void ShowError(QWidget*, const QString&, const QString& text) override { errors.push_back(text); }
  void Notify(QWidget*, const QString&, const QString& text) override { notifications.push_back(text); }
  std::optional<QString> OpenFileName(QWidget*, const QString& filter) override {
    fileFilters.push_back(filter);
    return Next(files);
  }
  std::optional<QString> SaveFileName(QWidget*, const QString& filter) override {
    fileFilters.push_back(filter);
    return Next(files);
  }
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return Next(colors); }
  std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return Next(fonts); }
  int ShowModal(QDialog& dialog) override {
    modals.push_back(dialog.objectName());
    if (onModal) return onModal(dialog);
    return QDialog::Rejected;
  }
  void Open(QDialog& dialog, std::function<void(int)> closed) override {
    if (!onOpen) return Prompt::Open(dialog, std::move(closed));
    modals.push_back(dialog.objectName());
    onOpen(dialog, std::move(closed));
  }
  bool OpenUrl(const QString& url) override {
    if (!IsWebAddress(url)) return false;
    urls.push_back(url);
    return true;
  }
  bool StartProgram(const QString& program, const QStringList& arguments) override {
    programs.emplace_back(program, arguments);
    return true;
  }

 private:
  // The value is moved out before the queue drops its entry; copying the whole optional out
  // of the queue makes GCC's optimiser see a value that may not be there.
  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return std::nullopt;
    }
    T answer = std::move(*answers.front());
    answers.pop_front();
    return answer;
  }
};

// Records each message as TestPrompt does, and shows those that hold nothing as the desktop
// does, for a picture of what the user sees.
class NoticeShowingPrompt : public TestPrompt {
 public:
  void Notify(QWidget* parent, const QString& title, const QString& text) override {
    TestPrompt::Notify(parent, title, text);
    desktop_.Notify(parent, title, text);
  }

 private:
  DesktopPrompt desktop_;
};

}  // namespace NBRClient::Testing
