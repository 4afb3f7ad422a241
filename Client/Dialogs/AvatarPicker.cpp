/*
 * Lets the user choose a built-in picture or type the address of a custom one, writing each choice
 * straight to the configuration or the settings store, so there is no OK or Cancel step. Build
 * makes the controls once; each later show or activation runs Form_Activate, which reads the
 * stored state back into them. HomeIcon carries the choice: -1 for custom, otherwise the list row,
 * which equals the avatar number because rows are added in that order. ShowCustom keeps one half
 * of the window usable at a time.
 */
#include "AvatarPicker.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "AppName.h"
#include "Avatars.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "PageLayout.h"
#include "SettingsStore.h"
#include "Twips.h"

namespace NBRClient {

AvatarPicker::AvatarPicker(std::shared_ptr<NBRConfig::ConfigurationManager> config, QWidget* parent)
    : QDialog(parent), config_(std::move(config)) {
  if (!config_) Platform::Raise(Platform::ObjectNotSet, "AvatarPicker", "The picker needs the configuration");
  Build();
}

AvatarPicker::~AvatarPicker() = default;

void AvatarPicker::Build() {
  setObjectName("AvatarPicker");
  setWindowTitle("Select an Avatar...");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The division runs first and drops its remainder, then the size grows by a quarter: at 15 twips
  // a pixel, 5070 gives 338 and then 422. The window is still hidden, so Qt holds the resize event
  // back until it is shown, when the controls that resizeEvent uses exist.
  resize(5070 / kTwipsPerPixel * 5 / 4, 2655 / kTwipsPerPixel * 5 / 4);

  list_ = PageLayout::Named<QListWidget>("ListView", this);
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(32, 32));
  list_->setGridSize(QSize(44, 44));
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  try {
    for (int n = 0; n < Avatars::kCount; ++n) new QListWidgetItem(QIcon(Avatars::Picture(n, 32)), QString(), list_);
  } catch (...) {
    ReportCaught("AvatarPicker:Form_Load");
  }
  // Gives CustomAvatarCheck_Click a row to store when the tick is cleared. Nothing is stored here,
  // since itemClicked comes from mouse clicks and not from setCurrentRow.
  if (list_->count() > 0) list_->setCurrentRow(0);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListView_Click(list_->row(item)); });

  strip_ = PageLayout::Named<QWidget>("Picture1", this);
  custom_ = PageLayout::Named<QCheckBox>("CustomAvatarCheck", "Use a Custom Avatar:", strip_);
  urlLabel_ = PageLayout::Named<QLabel>("Label1", "URL:", strip_);
  url_ = PageLayout::Named<QLineEdit>("IconURLText", strip_);
  url_->installEventFilter(this);
  // Uses clicked and not toggled, because setChecked does not emit clicked: Form_Activate can set
  // the tick without running the handler.
  connect(custom_, &QCheckBox::clicked, this, [this] { CustomAvatarCheck_Click(); });
  connect(url_, &QLineEdit::textChanged, this, [](const QString& text) {
    Platform::DefaultSettingsStore().Set(kApp, "UserSettings", "PositionIconURL", text.toStdString());
  });
}

// The strip at the bottom takes the height its controls ask for and the list gets the rest. The
// lower limits of 20 and 40 keep the list and the address box from getting a negative size in a
// very small window.
void AvatarPicker::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int stripHeight = custom_->sizeHint().height() + url_->sizeHint().height() + 8;
  list_->setGeometry(4, 4, width() - 8, std::max(20, height() - stripHeight - 10));
  strip_->setGeometry(0, list_->geometry().bottom() + 4, width(), stripHeight);
  custom_->setGeometry(8, 2, custom_->sizeHint().width(), custom_->sizeHint().height());
  const int y = custom_->geometry().bottom() + 2;
  urlLabel_->setGeometry(8, y, urlLabel_->sizeHint().width(), url_->sizeHint().height());
  const int left = urlLabel_->geometry().right() + 6;
  url_->setGeometry(left, y, std::max(40, width() - left - 12), url_->sizeHint().height());
  list_->update();
}

void AvatarPicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Form_Activate();
}

void AvatarPicker::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // ActivationChange arrives both when the window gains and when it loses activation; the second
  // test lets through the gain alone.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

bool AvatarPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == url_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The address is already stored by textChanged, so closing is all that is left. Returning
      // true stops the box and the dialog from handling the same key again.
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AvatarPicker::ShowCustom(bool custom) {
  const QString window = palette().color(QPalette::Window).name();
  url_->setEnabled(custom);
  url_->setStyleSheet(custom ? "background: white;" : "background: " + window + ";");
  list_->setEnabled(!custom);
  list_->setStyleSheet(custom ? "background: " + window + ";" : "background: white;");
  if (custom) {
    url_->selectAll();
    url_->setFocus();
  }
}

void AvatarPicker::Form_Activate() {
  try {
    url_->setText(QString::fromStdString(
        Platform::DefaultSettingsStore().Get(kApp, "UserSettings", "PositionIconURL", "http://")));
    // The text may be unchanged, and then no change stores it.
    Platform::DefaultSettingsStore().Set(kApp, "UserSettings", "PositionIconURL", url_->text().toStdString());
    // -1 cannot be a list row, so it is free to mark the custom picture.
    const bool custom = config_->GPSConfig->HomeIcon == -1;
    custom_->setChecked(custom);
    if (custom)
      CustomAvatarCheck_Click();
    else
      ShowCustom(false);
  } catch (...) {
    ReportCaught("AvatarPicker:Form_Activate");
  }
}

void AvatarPicker::CustomAvatarCheck_Click() {
  try {
    if (custom_->isChecked()) {
      config_->GPSConfig->HomeIcon = -1;
    } else {
      // With no current row the list answers -1, which would mean the custom picture; the lower
      // limit turns that into avatar 0.
      config_->GPSConfig->HomeIcon = static_cast<std::int16_t>(std::max(0, list_->currentRow()));
      custom_->setChecked(false);
    }
    ShowCustom(custom_->isChecked());
  } catch (...) {
    ReportCaught("AvatarPicker:CustomAvatarCheck_Click");
  }
}

void AvatarPicker::ListView_Click(int row) {
  if (row < 0) return;
  list_->setCurrentRow(row);
  config_->GPSConfig->HomeIcon = static_cast<std::int16_t>(row);
  accept();
}

}  // namespace NBRClient
