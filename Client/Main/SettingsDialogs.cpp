#include "SettingsDialogs.h"

#include <QTreeWidget>

#include "CityWindow.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DownloadController.h"
#include "GPSAutoDetect.h"
#include "Global.h"
#include "MainForm.h"
#include "NMEAComm.h"
#include "Prompt.h"
#include "SAPManager.h"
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
  host.ShowPosTrackConfig = [&form](QWidget*) { form.ShowSettings(SettingsWindow::PosTrack); };
  host.ShowPerimeterSettings = [&form](QWidget* owner) { ShowSAPConfigForm(form, owner); };
  host.DeviceForPort = [](std::int16_t port) { return NMEAComm::DeviceForPort(port, Platform::DefaultSettingsStore()); };
  host.DetectGPSPort = [&form](QWidget* owner) { return AutoDetectGPSPort(form.prompt(), owner); };
  return host;
}

SAPPerimeterConfigForm::Host MakePerimeterEditorHost(MainForm& form) {
  SAPPerimeterConfigForm::Host host;
  host.ShowCityPicker = [&form](QWidget* owner, QPoint place, SAPPerimeterConfigForm::Host::CityClick onCity) {
    const auto& config = form.global().g_ConfigurationManager;
    // An unreadable city list leaves the picker empty and is reported by the picker.
    CityWindow picker(config ? config->AppConfig->CityFile : std::string(), owner);
    picker.move(place);
    QObject::connect(picker.CityList, &QTreeWidget::itemClicked, &picker, [&onCity](QTreeWidgetItem* row) {
      if (row) onCity(row->text(1), row->text(2));
    });
    form.prompt().ShowModal(picker);
  };
  return host;
}

SAPConfigForm::Host MakeSAPConfigFormHost(MainForm& form) {
  Global& global = form.global();
  SAPConfigForm::Host host;
  host.SAP = global.g_SAPManager;
  host.Config = global.g_ConfigurationManager;
  host.Prompt = &global.Prompt();
  host.RefreshPerimeter = [&form] { form.RefreshPerimeter(); };
  host.Editor = MakePerimeterEditorHost(form);
  return host;
}

void RegisterSettingsWindows(WindowFactories& windows) {
  windows.Settings[SettingsWindow::Config] = [](MainForm& form, std::int16_t page) { ShowConfigForm(form, page); };
  windows.Settings[SettingsWindow::SAP] = [](MainForm& form, std::int16_t) { ShowSAPConfigForm(form); };
}

void ShowConfigForm(MainForm& form, std::int16_t section) {
  try {
    ConfigForm dialog(MakeConfigFormHost(form), &form);
    dialog.ShowSection(section);
  } catch (...) {
    ReportCaught("MainForm:ShowConfigForm");
  }
}

void ShowSAPConfigForm(MainForm& form, QWidget* owner) {
  try {
    SAPConfigForm dialog(MakeSAPConfigFormHost(form), owner ? owner : &form);
    form.prompt().ShowModal(dialog);
  } catch (...) {
    ReportCaught("MainForm:ShowSAPConfigForm");
  }
}

}  // namespace NBRClient
