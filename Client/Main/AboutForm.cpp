#include "AboutForm.h"

#include <QDate>
#include <QVBoxLayout>

#include "Branding.h"
#include "PlainText.h"
#include "ProgramVersion.h"
#include "Prompt.h"

namespace NBRClient {

AboutForm::AboutForm(const std::string& editionName, const QString& webSite, Prompt& prompt, QWidget* parent)
    : QDialog(parent) {
  setObjectName("AboutForm");
  setWindowTitle("About Nimbrel");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // At 15 twips to the pixel, 6000 / 15 = 400 and 4125 / 15 = 275.
  setFixedSize(400, 275);  // 6000 x 4125 twips

  auto* layout = new QVBoxLayout(this);
  AddBrandHeading(*this, *layout);
  version_ = PlainLabel(QString::fromStdString("Version " + ProgramVersion::Full() + " " + editionName), this);
  version_->setAlignment(Qt::AlignRight);
  layout->addWidget(version_);
  auto* description = PlainLabel(
      "Nimbrel is a comprehensive severe weather tracking tool written for Storm Chasers, Storm Spotters, and "
      "Emergency Management Personnel.",
      this);
  description->setWordWrap(true);
  layout->addWidget(description);
  layout->addStretch();
  layout->addWidget(PlainLabel(QString("Copyright © %1 the Nimbrel developers. All rights reserved.")
                                   .arg(QDate::currentDate().year()),
                               this));
  link_ = new QLabel(this);
  link_->setObjectName("lblLink");
  link_->setTextFormat(Qt::RichText);
  // The address is escaped both as attribute and as text, so an & or a quote in it can't break the
  // markup.
  link_->setText(QString("<a href=\"%1\" style=\"color:#6fa8ff\">%2</a>").arg(webSite.toHtmlEscaped(), webSite.toHtmlEscaped()));
  link_->setCursor(Qt::PointingHandCursor);
  link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The prompt is captured by reference, so it must still exist whenever the link is clicked.
  connect(link_, &QLabel::linkActivated, this, [&prompt](const QString& url) { prompt.OpenUrl(url); });
  layout->addWidget(link_);
}

void AboutForm::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  accept();
}

}  // namespace NBRClient
