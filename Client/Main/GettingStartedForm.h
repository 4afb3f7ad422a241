#pragma once
// The getting-started tutorial: the quick-start page we ship, shown in a browser pane above
// a status bar.
#include <filesystem>
#include <string>

#include <QDialog>
#include <QStatusBar>
#include <QTextBrowser>

namespace NBRClient {

class GettingStartedForm : public QDialog {
  Q_OBJECT

 public:
  GettingStartedForm(const std::string& editionName, const std::filesystem::path& programFolder,
                     QWidget* parent = nullptr);

  QTextBrowser* Browser() const { return browser_; }
  QStatusBar* Status() const { return status_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTextBrowser* browser_;
  QStatusBar* status_;
  bool loaded_ = false;
};

}  // namespace NBRClient
