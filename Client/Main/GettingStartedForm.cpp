#include "GettingStartedForm.h"

#include "Prompt.h"

#include <QDesktopServices>
#include <QTimer>
#include <QVBoxLayout>

namespace NBRClient {

GettingStartedForm::GettingStartedForm(const std::string& editionName, const std::filesystem::path& programFolder,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName("GettingStartedForm");
  setWindowTitle(QString::fromStdString("Nimbrel " + editionName + " - Getting Started Tutorial"));
  setSizeGripEnabled(true);
  resize(720, 540);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  // A followed link leaves for the browser, and only when it is a web address.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    if (IsWebAddress(url.toString())) QDesktopServices::openUrl(url);
  });
  layout->addWidget(browser_);
  status_ = new QStatusBar(this);
  layout->addWidget(status_);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    loaded_ = true;
    status_->showMessage(" Ready.");
  });
  // A page in the program folder may replace the one built in.
  const std::filesystem::path local = programFolder / "help" / "quickstart.html";
  std::error_code ec;
  browser_->setSource(std::filesystem::is_regular_file(local, ec)
                          ? QUrl::fromLocalFile(QString::fromStdString(local.string()))
                          : QUrl("qrc:/help/quickstart.html"));
}

void GettingStartedForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!status_) return;
  status_->showMessage(" Loading...");
  // The page is laid out again for the new size; once that is done it is ready again.
  if (loaded_) QTimer::singleShot(0, this, [this] { status_->showMessage(" Ready."); });
}

}  // namespace NBRClient
