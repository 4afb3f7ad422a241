/*
 * Shows the terms of use in a frameless window of fixed size and ends with either Accepted or
 * Quit. The constructor builds the controls and leaves the "do not show" choice hidden; showEvent
 * reveals it, sets it from the saved setting and centres the window. Agreeing puts the choice into
 * the AppConfig passed in, which must outlive the dialog, and nothing is written to the settings
 * store here.
 */
#include "SplashForm.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "AppConfig.h"
#include "Branding.h"
#include "PlainText.h"
#include "ProgramVersion.h"
#include "Prompt.h"
#include "SettingsStore.h"
#include "Text.h"

namespace NBRClient {

namespace {
constexpr char kDisclaimer[] =
    "Nimbrel shows weather information gathered from public sources as it is received. Feeds can be late, "
    "incomplete or wrong, downloads can fail, and positions, paths and arrival times are estimates.\n\n"
    "Do not rely on this program alone for the safety of life or property. Always follow the warnings and "
    "instructions of your national weather service and local authorities.\n\n"
    "Storm chasing and spotting are dangerous. Never operate this program while driving.\n\n"
    "The program is provided as it is, without warranty of any kind. By choosing \"I Agree\" you accept these "
    "terms of use.";
}

SplashForm::SplashForm(NBRConfig::AppConfig& app, Prompt& prompt, QWidget* parent)
    : QDialog(parent), app_(app), prompt_(prompt) {
  setObjectName("SplashForm");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(520, 400);

  auto* layout = new QVBoxLayout(this);
  AddBrandHeading(*this, *layout);

  // Two labels, one drawn a pixel off the other, give the version its shadow.
  auto* versionBox = new QWidget(this);
  versionBox->setFixedHeight(24);
  const QString version = QString::fromStdString("Version " + ProgramVersion::MajorMinor());
  // Created before lblVersion because later siblings are drawn on top; in the other order the
  // black shadow would cover the white text.
  lblVersionShadow = PlainLabel(version, versionBox);
  lblVersion = PlainLabel(version, versionBox);
  for (QLabel* label : {lblVersionShadow, lblVersion}) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(0, 0, 490, 22);
  }
  lblVersionShadow->setStyleSheet("color: black");
  lblVersionShadow->move(1, 1);
  lblVersion->setStyleSheet("color: white");
  layout->addWidget(versionBox);

  txtDisclaimer = new QPlainTextEdit(kDisclaimer, this);
  txtDisclaimer->setReadOnly(true);
  layout->addWidget(txtDisclaimer);

  auto* row = new QHBoxLayout;
  chkDoNotShow = new QCheckBox(this);
  Label1 = PlainLabel("Do not show this screen in the future", this);
  Label1->setBuddy(chkDoNotShow);
  row->addWidget(chkDoNotShow);
  row->addWidget(Label1);
  row->addStretch();
  cmdAgree = new QPushButton("I Agree", this);
  cmdQuit = new QPushButton("Quit", this);
  row->addWidget(cmdAgree);
  row->addWidget(cmdQuit);
  layout->addLayout(row);
  chkDoNotShow->hide();
  Label1->hide();

  connect(cmdAgree, &QPushButton::clicked, this, &SplashForm::cmdAgree_Click);
  connect(cmdQuit, &QPushButton::clicked, this, &SplashForm::cmdQuit_Click);
}

void SplashForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  chkDoNotShow->show();
  Label1->show();
  // The setting says whether to show the screen and the box says the opposite, so "False" ticks
  // it. A missing value counts as "True" and leaves it clear.
  const std::string shown = Platform::DefaultSettingsStore().Get("NBRClient", "AppData", "SplashShow", "True");
  chkDoNotShow->setChecked(Platform::EqualsIgnoreCase(shown, "False"));
  // On a 1920 by 1080 screen at the origin the centres are (959, 539) and (259, 199), which puts
  // the corner at (700, 340).
  if (const QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
  cmdAgree->setFocus();
}

void SplashForm::cmdAgree_Click() {
  // Inverted again: a ticked box stores false.
  app_.Splash = !chkDoNotShow->isChecked();
  done(QDialog::Accepted);
}

void SplashForm::cmdQuit_Click() {
  // Answering no keeps the disclaimer open. Quit is 2, distinct from QDialog's Rejected (0) and
  // Accepted (1), so the caller can tell it apart.
  if (prompt_.AskYesNo(this, "Nimbrel", "Are your sure you want to exit the program?")) done(Quit);
}

}  // namespace NBRClient
