#pragma once
// The progress of a preview download: a status line, a bar and a Cancel button. Shown, not
// modal, while the transfer runs on its worker thread.
#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace NBRCatalogEditor {

class DownloadDialogForm : public QDialog {
 public:
  explicit DownloadDialogForm(std::function<void()> onCancel, QWidget* parent = nullptr);

  // Centres the dialog on the screen with an empty bar and shows it.
  void StartDownload();
  void EndDownload();
  void SetStatus(const QString& text);
  // Percent done, 0 to 100; other values are ignored.
  void SetProgress(int percent);

  QLabel* lblStatus() const { return lblStatus_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* cmdCancel() const { return cmdCancel_; }

 private:
  QLabel* lblStatus_;
  QProgressBar* progress_;
  QPushButton* cmdCancel_;
};

}  // namespace NBRCatalogEditor
