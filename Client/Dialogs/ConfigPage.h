#pragma once
// One group of pages of the configuration dialog. It makes its controls in the dialog's page
// frames when the dialog is built, fills them once when the dialog loads, and on Apply first
// checks them and then writes them into the settings. Each group lives in a file of its own
// and is listed once in ConfigPages.cpp, in the order of loading and saving.
#include <memory>
#include <vector>

namespace NBRClient {

class ConfigForm;

class ConfigPage {
 public:
  // What a failure of Load ends (the dialog's loading reports it under the stage's source):
  // Form ends the whole loading, GPS only its own page, StormTracking the storm-tracking
  // groups that follow it.
  enum class Stage { Form, GPS, StormTracking };

  virtual ~ConfigPage() = default;
  virtual Stage LoadStage() const { return Stage::Form; }
  // Fills the controls from the settings; raises on failure.
  virtual void Load() = 0;
  // Raises the error that Save would meet, before any page writes anything.
  virtual void Check() {}
  // Writes the controls into the settings. Only called after every page passed Check.
  virtual void Save() = 0;
};

using ConfigPageFactory = std::unique_ptr<ConfigPage> (*)(ConfigForm&);

// The page groups in the order of loading and saving.
const std::vector<ConfigPageFactory>& ConfigPageFactories();

// The groups (one file each).
std::unique_ptr<ConfigPage> MakeApplicationPage(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeConnectionPage(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeGPSPage(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeStormTrackingPage(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeWarningPages(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeWatchPages(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeStormAttributesPages(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeDiscussionPages(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeOutlookPages(ConfigForm& form);
std::unique_ptr<ConfigPage> MakeObservationPages(ConfigForm& form);
std::unique_ptr<ConfigPage> MakePerimeterPage(ConfigForm& form);

}  // namespace NBRClient
