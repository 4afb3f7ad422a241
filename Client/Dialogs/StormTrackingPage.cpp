// Page 6: the overview of the storm-tracking pages and the start-up download switch. Its
// loading starts the storm-tracking stage: the product pages load after it.
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigForm.h"
#include "Convert.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "SettingsStore.h"

namespace NBRClient {

namespace {


class StormTrackingPage : public ConfigPage {
 public:
  explicit StormTrackingPage(ConfigForm& form) : form_(form) {
    auto* layout = new QVBoxLayout(form.Frame(6));
    auto label = [layout](const char* text) {
      auto* l = PlainLabel(text);
      l->setWordWrap(true);
      layout->addWidget(l);
    };
    label("Storm Tracking Settings encapsulates preferences for the following storm data:");
    for (const char* product : {"- Warnings", "- Watches", "- Storm Attributes", "- Mesoscale Discussions",
                                "- Convective Outlooks", "- Surface Observations"})
      label(product);
    AutoDownloadSTDataCheck = PageLayout::Named<QCheckBox>(
        "AutoDownloadSTDataCheck", "Download the most current weather data every time I start");
    layout->addWidget(AutoDownloadSTDataCheck);
    layout->addStretch();
  }

  Stage LoadStage() const override { return Stage::StormTracking; }

  void Load() override {
    // "1", "0", "True" or "False" (the download-all command writes the words); missing is off.
    const std::string stored = form_.Settings().Get(kApp, "UserSettings", "DownloadAtStartup", "False");
    AutoDownloadSTDataCheck->setChecked(Platform::ToBoolean(stored));
    WriteLine("Loading Storm Tracking Settings...");
  }

  void Save() override {
    form_.Settings().Set(kApp, "UserSettings", "DownloadAtStartup", AutoDownloadSTDataCheck->isChecked() ? "1" : "0");
  }

 private:
  ConfigForm& form_;
  QCheckBox* AutoDownloadSTDataCheck;
};

}  // namespace

std::unique_ptr<ConfigPage> MakeStormTrackingPage(ConfigForm& form) { return std::make_unique<StormTrackingPage>(form); }

}  // namespace NBRClient
