/*
 * Shows the engine's queue, log, status and totals, and keeps the engine running when the window
 * is closed or minimised. The engine announces no changes, so a timer copies its state into the
 * widgets once a second while the window can be seen, and showing or restoring the window
 * refreshes it at once. The only command that goes back to the engine is the Shutdown button's.
 * The form keeps a reference to the engine, which must therefore outlive it.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "Engine.h"

namespace NBRDLE {

namespace {
const char kCaption[] = "Nimbrel Download Engine";

// Returned without a parent: adding the box to a group's layout makes the group its owner, and Qt
// deletes it with the group.
QPlainTextEdit* LogBox() {
  auto* box = new QPlainTextEdit(QStringLiteral("Initialized.\n"));
  box->setReadOnly(true);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  return box;
}
}  // namespace

MainForm::MainForm(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);

  auto* queueFrame = new QGroupBox(QStringLiteral("Command Queue"));
  queueFrame->setObjectName(QStringLiteral("QueueFrame"));
  queueText_ = LogBox();
  queueText_->setObjectName(QStringLiteral("QueueText"));
  (new QVBoxLayout(queueFrame))->addWidget(queueText_);

  auto* netCommFrame = new QGroupBox(QStringLiteral("Network Communications"));
  netCommFrame->setObjectName(QStringLiteral("NetCommFrame"));
  netCommText_ = LogBox();
  netCommText_->setObjectName(QStringLiteral("NetCommText"));
  (new QVBoxLayout(netCommFrame))->addWidget(netCommText_);

  auto* totalsFrame = new QGroupBox(QStringLiteral("Totals"));
  auto* totals = new QGridLayout(totalsFrame);
  filesLabel_ = new QLabel(QStringLiteral("0"));
  bytesValueLabel_ = new QLabel(QStringLiteral("0 KB"));
  filesLabel_->setObjectName(QStringLiteral("FilesLabel"));
  bytesValueLabel_->setObjectName(QStringLiteral("BytesValueLabel"));
  totals->addWidget(new QLabel(QStringLiteral("Files")), 0, 0);
  totals->addWidget(filesLabel_, 0, 1);
  totals->addWidget(new QLabel(QStringLiteral("Bytes")), 1, 0);
  totals->addWidget(bytesValueLabel_, 1, 1);

  auto* statusFrame = new QGroupBox(QStringLiteral("Status"));
  statusLabel_ = new QLabel(QStringLiteral("Idle"));
  statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
  // The status names what is being fetched and the proxy comes from settings: never markup.
  statusLabel_->setTextFormat(Qt::PlainText);
  (new QVBoxLayout(statusFrame))->addWidget(statusLabel_);

  auto* shutdownButton = new QPushButton(QStringLiteral("Shutdown"));
  shutdownButton->setObjectName(QStringLiteral("ShutdownButton"));
  // Only queues the command, so a download in progress and the commands already waiting are served
  // first.
  connect(shutdownButton, &QPushButton::clicked, this, [this] { engine_.QueueShutdown(); });

  lblProxy_ = new QLabel(QStringLiteral("PROXY"));
  lblProxy_->setObjectName(QStringLiteral("lblProxy"));
  lblProxy_->setTextFormat(Qt::PlainText);
  // Visibility is decided once, when the form is built; the address itself is filled in by the
  // first Refresh.
  lblProxy_->setVisible(!engine_.ProxyText().empty());

  // Placing the groups in the form's layout makes them children of the form, which then deletes
  // them.
  auto* layout = new QGridLayout(this);
  layout->addWidget(queueFrame, 0, 0, 1, 2);
  layout->addWidget(netCommFrame, 1, 0, 1, 2);
  layout->addWidget(totalsFrame, 2, 0);
  layout->addWidget(statusFrame, 2, 1);
  layout->addWidget(lblProxy_, 3, 0);
  layout->addWidget(shutdownButton, 3, 1, Qt::AlignRight);
  resize(480, 420);

  refreshTimer_.setInterval(1000);
  // The window handle is null until the native window exists, so it is tested before it is asked
  // whether it is exposed.
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    // Without a window manager a "minimised" window stays on the screen: what is exposed
    // is kept current.
    const bool exposed = windowHandle() && windowHandle()->isExposed();
    if (isVisible() && (!isMinimized() || exposed)) Refresh();
  });
  refreshTimer_.start();
}

// The offscreen platform has no screen or tray, so Minimize leaves the window as it is there.
bool MainForm::Headless() const { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

void MainForm::Refresh() {
  QString queue;
  for (const std::string& line : engine_.QueuedCommands()) queue += QString::fromStdString(line) + QLatin1Char('\n');
  queueText_->setPlainText(queue);

  const std::string& log = engine_.NetLog();
  netCommText_->setPlainText(QString::fromStdString(log));
  // Replacing the text puts the cursor back at the top. When the log's length has changed, moving
  // it to the end scrolls the newest line into view.
  if (log.size() != shownLogLength_) {
    netCommText_->moveCursor(QTextCursor::End);
    shownLogLength_ = log.size();
  }
  statusLabel_->setText(QString::fromStdString(engine_.StatusText()));
  filesLabel_->setText(QString::number(engine_.FileCount()));
  // The English locale groups the digits whatever the system's language: 12345 is shown as "12,345
  // KB".
  bytesValueLabel_->setText(QLocale(QLocale::English).toString(static_cast<qlonglong>(engine_.KBCount())) +
                            QStringLiteral(" KB"));
  if (!engine_.ProxyText().empty()) lblProxy_->setText(QString::fromStdString(engine_.ProxyText()));
}

void MainForm::Minimize() {
  if (Headless()) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    showMinimized();
    return;
  }
  // Made on first use and then kept, so the click handler is connected only once. The form is its
  // parent and deletes it.
  if (!tray_) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(QString::fromLatin1(kCaption));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Only a plain click restores the window; other activations, such as a double or middle
      // click, are ignored here.
      if (reason == QSystemTrayIcon::Trigger) SysTrayLeftClick();
    });
  }
  // The icon appears before the window goes, so the user is not left without a way back.
  tray_->show();
  hide();
}

void MainForm::SysTrayLeftClick() {
  // Restores the window from both the hidden and the minimised state. Raising and activating then
  // bring it in front of other windows, and the icon goes last.
  showNormal();
  raise();
  activateWindow();
  RemoveTrayIcon();
  Refresh();
}

void MainForm::RemoveTrayIcon() {
  // Hidden, not deleted: this runs inside the icon's own click signal, and Minimize shows the same
  // icon again.
  if (tray_) tray_->hide();
}

void MainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The timer skipped the refresh while the window was away.
  Refresh();
}

// The move to the tray waits for a zero timer, so that Qt finishes the state change before the
// window is hidden. Without a tray nothing is done, and the window simply stays minimised.
void MainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) Refresh();
  // Minimising turns the window back into the icon, where there is a tray to hold it.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && QSystemTrayIcon::isSystemTrayAvailable())
    QTimer::singleShot(0, this, [this] { Minimize(); });
}

void MainForm::closeEvent(QCloseEvent* event) {
  // Closing hides the window; the engine keeps serving until "SHUTDOWN".
  event->ignore();
  // Without a tray the window is minimised directly. Minimize would return early on the offscreen
  // platform and leave the window as it was.
  if (QSystemTrayIcon::isSystemTrayAvailable())
    Minimize();
  else
    showMinimized();
}

}  // namespace NBRDLE
