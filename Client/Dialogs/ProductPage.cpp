/*
 * Fills a group box with the controls for one feed's address and download interval, and moves
 * those two values between the controls and the caller's settings. Load shows the stored values,
 * Check tests the typed interval alone, and Save hands both back. Check and Save read the interval
 * through the same private method, so they refuse the same input, by raising.
 */
#include "ProductPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Convert.h"
#include "DownloadInterval.h"
#include "Error.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "SettingsInput.h"

namespace NBRClient {

using PageLayout::Named;

// The frame's title is copied here and later names the field in the interval's error texts, so the
// frame must have its title before the page is built.
ProductPage::ProductPage(QGroupBox* frame, const QString& prefix) : title_(frame->title()) {
  auto name = [&prefix](const char* suffix) { return (prefix + suffix).toStdString(); };
  layout_ = new QVBoxLayout(frame);
  layout_->addWidget(PlainLabel("URL:"));
  URLText = Named<QLineEdit>(name("URLText").c_str());
  layout_->addWidget(URLText);
  auto* rows = new QGridLayout;
  IntervalText = Named<QLineEdit>(name("IntervalText").c_str(), QString::number(NBRConfig::DefaultDownloadInterval));
  IntervalText->setFixedWidth(60);
  rows->addWidget(PlainLabel("Download every"), 0, 0);
  rows->addWidget(IntervalText, 0, 1);
  rows->addWidget(PlainLabel("minutes"), 0, 2);
  UpdatedText = Named<QLineEdit>(name("UpdatedText").c_str());
  // Shown only: the download side keeps it.
  UpdatedText->setEnabled(false);
  rows->addWidget(PlainLabel("Last Updated:"), 1, 0);
  rows->addWidget(UpdatedText, 1, 1, 1, 3);
  rows->setColumnStretch(3, 1);
  layout_->addLayout(rows);
  layout_->addStretch();
}

// The caret goes back to the start of the address, so a long one shows its beginning. A stored
// interval of 0 or -5 appears as the default, and Save then returns that default unless the user
// types another.
void ProductPage::Load(const std::string& url, std::int16_t interval, Platform::Date lastUpdated) {
  URLText->setText(QString::fromStdString(url));
  URLText->setCursorPosition(0);
  // An interval below a minute was never valid: the page offers its own value instead.
  IntervalText->setText(interval >= 1 ? QString::number(interval) : QString::number(NBRConfig::DefaultDownloadInterval));
  UpdatedText->setText(QString::fromStdString(Platform::FromDate(lastUpdated)));
}

std::int16_t ProductPage::Interval() const {
  const std::string field = title_.toStdString() + ", Download every";
  const std::int16_t minutes = SettingsInput::ToInteger(IntervalText->text(), field);
  // Less than a minute would make the product due at every tick of the queue.
  if (minutes < 1)
    Platform::Raise(Platform::InvalidArgument, "SettingsInput",
                    field + ": " + IntervalText->text().trimmed().toStdString() + " minutes is less than 1");
  return minutes;
}

void ProductPage::Check() const { Interval(); }

// The address is assigned before the interval is read, so when Interval raises, url already holds
// the new text while interval keeps its old value. A caller that needs both or neither calls Check
// first.
void ProductPage::Save(std::string& url, std::int16_t& interval) const {
  url = URLText->text().toStdString();
  interval = Interval();
}

}  // namespace NBRClient
