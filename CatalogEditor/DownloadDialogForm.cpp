/*
 * Shows how a running transfer gets on and lets the user stop it. The owner calls StartDownload,
 * feeds SetStatus and SetProgress, and ends with EndDownload; closing hides the dialog without
 * deleting it, so one instance can serve several downloads.
 */
#include "DownloadDialogForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "PlainText.h"
#include "Twips.h"

namespace NBRCatalogEditor {

namespace {

using NBRClient::kTwipsPerPixel;
}

DownloadDialogForm::DownloadDialogForm(std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      lblStatus_(NBRClient::PlainLabel("Downloading...", this)),
      progress_(new QProgressBar(this)),
      cmdCancel_(new QPushButton("Cancel", this)) {
  setObjectName("DownloadDialogForm");
  setWindowTitle("Download Progress");
  setModal(false);
  lblStatus_->setObjectName("lblStatus");
  progress_->setObjectName("Progress");
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  cmdCancel_->setObjectName("cmdCancel");
  cmdCancel_->setFixedWidth(1095 / kTwipsPerPixel + 20);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblStatus_);
  layout->addWidget(progress_);
  layout->addWidget(cmdCancel_, 0, Qt::AlignHCenter);
  setFixedSize(2775 / kTwipsPerPixel + 40, 1215 / kTwipsPerPixel + 30);
  // The owner's callback runs before the window closes, and an empty callback leaves Cancel as a
  // plain close button. The dialog itself knows nothing of the transfer.
  connect(cmdCancel_, &QPushButton::clicked, this, [this, cancel = std::move(onCancel)] {
    if (cancel) cancel();
    close();
  });
}

void DownloadDialogForm::StartDownload() {
  progress_->setValue(0);
  lblStatus_->setText("Downloading...");
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The area's own origin is added since a task bar may shift it: an area starting at x 60 and
    // 1000 wide puts a 200 wide dialog at 60 + 400 = 460.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  show();
}

void DownloadDialogForm::EndDownload() { close(); }

void DownloadDialogForm::SetStatus(const QString& text) { lblStatus_->setText(text); }

void DownloadDialogForm::SetProgress(int percent) {
  if (percent >= progress_->minimum() && percent <= progress_->maximum()) progress_->setValue(percent);
}

}  // namespace NBRCatalogEditor
