#pragma once
// A prompt that answers from the test's script and remembers what it was asked.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>

#include "Panes/tests/QtApp.h"
#include "Prompt.h"

namespace NBRClient::Testing {

class TestPrompt : public Prompt {
 public:
  std::deque<bool> yesNoAnswers;         // Yes or No, in order; No when none is left
  std::deque<std::optional<QString>> files;  // chosen files; cancel when none is left
  // Handles a modal window (for example clicks one of its buttons); closes it by default.
  std::function<int(QDialog&)> onModal;

  std::vector<QString> questions, notices, urls, modals;
  std::vector<std::pair<QString, QStringList>> programs;

  bool AskYesNo(QWidget*, const QString&, const QString& text) override {
    questions.push_back(text);
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
  void Inform(QWidget*, const QString&, const QString& text) override { notices.push_back(text); }
  std::optional<QString> OpenFileName(QWidget*, const QString&) override { return NextFile(); }
  std::optional<QString> SaveFileName(QWidget*, const QString&) override { return NextFile(); }
  int ShowModal(QDialog& dialog) override {
    modals.push_back(dialog.objectName());
    if (onModal) return onModal(dialog);
    return QDialog::Rejected;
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
  std::optional<QString> NextFile() {
    if (files.empty() || !files.front()) {
      if (!files.empty()) files.pop_front();
      return std::nullopt;
    }
    // Built from the text, not copied as an optional: GCC 12 at -O2 takes the copied
    // optional's text for uninitialised.
    QString file = *files.front();
    files.pop_front();
    return std::optional<QString>(std::move(file));
  }
};

}  // namespace NBRClient::Testing
