#include "SettingsDialogs.h"

#include "ClientContext.h"
#include "DownloadController.h"
#include "Global.h"
#include "MainForm.h"
#include "NMEAComm.h"
#include "Prompt.h"
#include "SettingsStore.h"

namespace NBRClient {

ConfigForm::Host MakeConfigFormHost(MainForm& form) {
  Global& global = form.global();
  ConfigForm::Host host;
  host.Config = global.g_ConfigurationManager;
  host.Prompt = &global.Prompt();
  host.Broadcast = [&global](const std::string& command) {
    if (global.g_DownloadController) global.g_DownloadController->Broadcast(command);
  };
  host.RefreshStormTracking = [&form] { form.RefreshStormTracking(); };
  host.DeviceForPort = [](std::int16_t port) { return NMEAComm::DeviceForPort(port, Platform::DefaultSettingsStore()); };
  return host;
}

void ShowConfigForm(MainForm& form, std::optional<std::int16_t> section) {
  try {
    if (!section) WriteLine("Opening Configuration...");
    ConfigForm dialog(MakeConfigFormHost(form), &form);
    if (section)
      dialog.ShowSection(*section);
    else
      form.prompt().ShowModal(dialog);
    if (!section) WriteLine("Ready.");
  } catch (...) {
    ReportCaught("MainForm:ShowConfigForm");
  }
}

}  // namespace NBRClient
