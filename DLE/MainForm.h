#pragma once
// The engine's one window: the waiting commands, the network log, the totals and the
// status. It normally lives as an icon in the notification area; where the desktop has no
// tray it stays minimised, and under a platform without a screen it is never shown.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace NBRDLE {

class Engine;

class MainForm : public QWidget {
  Q_OBJECT

 public:
  explicit MainForm(Engine& engine, QWidget* parent = nullptr);

  // Puts the window into its normal, iconic state after start-up.
  void Minimize();
  // Brings the window back from the icon.
  void SysTrayLeftClick();
  // Removes the icon before the program ends.
  void RemoveTrayIcon();
  // Shows the engine's state now (the timer does so every second while the window shows).
  void Refresh();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Headless() const;

  Engine& engine_;
  QPlainTextEdit* queueText_ = nullptr;
  QPlainTextEdit* netCommText_ = nullptr;
  QLabel* filesLabel_ = nullptr;
  QLabel* bytesValueLabel_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* lblProxy_ = nullptr;
  QTimer refreshTimer_;
  QPointer<QSystemTrayIcon> tray_;
  size_t shownLogLength_ = 0;
};

}  // namespace NBRDLE
