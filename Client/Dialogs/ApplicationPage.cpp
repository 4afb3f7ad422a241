// Page 1: the map project, the region filter file, the local time zone and the start-up and
// shut-down switches of the client.
#include <QGroupBox>

#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "PageLayout.h"
#include "PlainText.h"

namespace NBRClient {

namespace {

using PageLayout::Named;

// Copies settings between the form's configuration and the widgets on frame 1: Load fills the
// widgets, and edits reach the configuration only through Save. The widgets belong to the frame by
// way of the layout, so the pointers here own nothing. The click handlers capture this, so the
// page must live as long as its buttons can be clicked, and the form as long as the page.
class ApplicationPage : public ConfigPage {
 public:
  explicit ApplicationPage(ConfigForm& form) : form_(form) {
    auto* layout = new QFormLayout(form.Frame(1));
    AppMapProjectText = Named<QLineEdit>("AppMapProjectText");
    auto* mapButton = Named<QPushButton>("AppMapProjectButton", "...");
    layout->addRow(PlainLabel("Map Project:"), PageLayout::WithPicker(AppMapProjectText, mapButton));
    AppFilterFileText = Named<QLineEdit>("AppFilterFileText");
    auto* filterButton = Named<QPushButton>("AppFilterFileButton", "...");
    layout->addRow(PlainLabel("Filter File:"), PageLayout::WithPicker(AppFilterFileText, filterButton));
    AppTimeHoursCombo = Named<QComboBox>("AppTimeHoursCombo");
    AppTimeDiffCombo = Named<QComboBox>("AppTimeDiffCombo");
    layout->addRow(PlainLabel("Local Time Zone:"), PageLayout::Pair(AppTimeHoursCombo, AppTimeDiffCombo));
    AppUseLastCheck = Named<QCheckBox>("AppUseLastCheck", "Default to last opened catalog");
    layout->addRow(AppUseLastCheck);
    AppClearCacheCheck = Named<QCheckBox>("AppClearCacheCheck", "Clear cache on exit");
    layout->addRow(AppClearCacheCheck);

    QObject::connect(mapButton, &QPushButton::clicked, [this] {
      Pick(AppMapProjectText, "Map Project (*.ttkgp)|*.ttkgp|All Files (*.*)|*.*");
    });
    QObject::connect(filterButton, &QPushButton::clicked,
                     [this] { Pick(AppFilterFileText, "XML (*.xml)|*.xml|All Files (*.*)|*.*"); });
  }

  void Load() override {
    const NBRConfig::AppConfig& app = *form_.Config().AppConfig;
    AppMapProjectText->setText(QString::fromStdString(app.MapProject));
    AppFilterFileText->setText(QString::fromStdString(app.FilterFile));
    // Long paths show their beginning.
    AppMapProjectText->setCursorPosition(0);
    AppFilterFileText->setCursorPosition(0);
    // Load may run again, so the list is emptied first. Items are added in order from 0 to 12
    // because Save reads the index as the number of hours.
    AppTimeHoursCombo->clear();
    AppTimeHoursCombo->addItem("0 Hours");
    AppTimeHoursCombo->addItem("1 Hour");
    for (int hours = 2; hours <= 12; ++hours) AppTimeHoursCombo->addItem(QStringLiteral("%1 Hours").arg(hours));
    AppTimeDiffCombo->clear();
    // The number stored with each item is the sign that Save multiplies the hours by.
    AppTimeDiffCombo->addItem("Behind UTC", -1);
    AppTimeDiffCombo->addItem("Ahead of UTC", 1);
    // A zone beyond twelve hours shows no hour and is kept as stored unless one is chosen.
    const int hours = app.LocalTime < 0 ? -app.LocalTime : app.LocalTime;
    // A stored -5 selects "5 Hours" and "Behind UTC". A stored 13 gives index -1, which leaves the
    // box without a choice.
    AppTimeHoursCombo->setCurrentIndex(hours <= 12 ? hours : -1);
    AppTimeDiffCombo->setCurrentIndex(app.LocalTime < 0 ? 0 : 1);
    AppUseLastCheck->setChecked(app.UseLastCatalog);
    AppClearCacheCheck->setChecked(app.ClearCacheOnExit);
  }

  void Save() override {
    NBRConfig::AppConfig& app = *form_.Config().AppConfig;
    app.MapProject = AppMapProjectText->text().toStdString();
    app.FilterFile = AppFilterFileText->text().toStdString();
    // With no hour chosen the stored zone stays, even if the direction was changed. Otherwise "5
    // Hours" and "Behind UTC" give -1 * 5 = -5.
    if (AppTimeHoursCombo->currentIndex() >= 0)
      app.LocalTime = static_cast<std::int16_t>(AppTimeDiffCombo->currentData().toInt() * AppTimeHoursCombo->currentIndex());
    app.UseLastCatalog = AppUseLastCheck->isChecked();
    app.ClearCacheOnExit = AppClearCacheCheck->isChecked();
  }

 private:
  // When no file comes back, the box keeps its text.
  void Pick(QLineEdit* box, const char* filter) {
    if (const auto file = form_.PickFile(filter)) box->setText(*file);
  }

  ConfigForm& form_;
  QLineEdit* AppMapProjectText;
  QLineEdit* AppFilterFileText;
  QComboBox* AppTimeHoursCombo;
  QComboBox* AppTimeDiffCombo;
  QCheckBox* AppUseLastCheck;
  QCheckBox* AppClearCacheCheck;
};

}  // namespace

// The class is local to this file, so callers get the page only as a ConfigPage, which they own.
std::unique_ptr<ConfigPage> MakeApplicationPage(ConfigForm& form) { return std::make_unique<ApplicationPage>(form); }

}  // namespace NBRClient
