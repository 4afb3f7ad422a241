#pragma once
// The disclaimer shown before the main window: "I Agree" goes on, "Quit" (after a question)
// leaves the program without saving anything.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace NBRConfig {
struct AppConfig;
}

namespace NBRClient {

class Prompt;

class SplashForm : public QDialog {
  Q_OBJECT

 public:
  // The result after "Quit" was confirmed.
  static constexpr int Quit = 2;

  SplashForm(NBRConfig::AppConfig& app, Prompt& prompt, QWidget* parent = nullptr);

  void cmdAgree_Click();
  void cmdQuit_Click();

  QCheckBox* chkDoNotShow;
  QLabel* Label1;
  QPushButton* cmdAgree;
  QPushButton* cmdQuit;
  QLabel* lblVersion;
  QLabel* lblVersionShadow;
  QPlainTextEdit* txtDisclaimer;

 public slots:
  // Escape and the window manager's close do not leave the disclaimer.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  NBRConfig::AppConfig& app_;
  Prompt& prompt_;
};

}  // namespace NBRClient
