/*
 * Connects the settings dialogs to the running client. Each Make function fills a host struct with
 * the client's shared objects and with callbacks into the main window, and the matching Show
 * function builds a dialog over that host and reports any exception instead of passing it on. Four
 * dialogs live on the stack for one modal showing, while the position-tracking introduction lives
 * on the heap because its function returns while it is still open. The callbacks hold references
 * to the main window and its Global, so a host must not outlive them.
 */
#include "SettingsDialogs.h"

#include <QDockWidget>
#include <QMetaObject>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <utility>

#include "CityWindow.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "DownloadController.h"
#include "GPSAutoDetect.h"
#include "GPSPosition.h"
#include "Global.h"
#include "LayerWindow.h"
#include "MainForm.h"
#include "MapManager.h"
#include "NMEAComm.h"
#include "PTAboutForm.h"
#include "Prompt.h"
#include "QueueManager.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "StartSettings.h"

namespace NBRClient {

ConfigForm::Host MakeConfigFormHost(MainForm& form) {
  Global& global = form.global();
  ConfigForm::Host host;
  host.Config = global.g_ConfigurationManager;
  host.Prompt = &global.Prompt();
  host.RestartEngine = [&global] { global.RestartEngine(); };
  host.RefreshStormTracking = [&form] { form.RefreshStormTracking(); };
  // Has to run after app.config is on disk: UserSavedChange takes the digest of the file as it
  // stands then, and an earlier call would record the old bytes.
  host.SettingsSaved = [&global] { StartSettings::UserSavedChange(global.ProgramFolder()); };
  // The owner passed on is the window that asks, so the second dialog opens over it and not behind
  // it.
  host.ShowPosTrackConfig = [&form](QWidget* owner) { ShowPosTrackConfig(form, owner); };
  host.ShowPerimeterSettings = [&form](QWidget* owner) { ShowSAPConfigForm(form, owner); };
  host.DeviceForPort = [](std::int16_t port) { return NMEAComm::DeviceForPort(port, Platform::DefaultSettingsStore()); };
  host.DetectGPSPort = [&form](QWidget* owner) { return AutoDetectGPSPort(form.prompt(), owner); };
  return host;
}

namespace {

// The city picker, shown modally at `place`; a click on a city hands its latitude and
// longitude text to `onCity` and, with `hideOnClick`, ends the picker too.
std::function<void(QWidget*, QPoint, SAPPerimeterConfigForm::Host::CityClick)> CityPicker(MainForm& form,
                                                                                         bool hideOnClick) {
  // onCity is a parameter of this call and the click handler holds it by reference. That is sound
  // because ShowModal returns only when the picker is finished, and the picker, with its
  // connection, is destroyed before the parameter.
  return [&form, hideOnClick](QWidget* owner, QPoint place, SAPPerimeterConfigForm::Host::CityClick onCity) {
    const auto& config = form.global().g_ConfigurationManager;
    // An unreadable city list leaves the picker empty and is reported by the picker.
    CityWindow picker(config ? config->CityFile() : std::string(), owner);
    picker.move(place);
    QObject::connect(picker.CityList, &QTreeWidget::itemClicked, &picker, [&onCity, &picker, hideOnClick](QTreeWidgetItem* row) {
      if (!row) return;
      onCity(row->text(1), row->text(2));
      if (hideOnClick) picker.hide();
    });
    form.prompt().ShowModal(picker);
  };
}

}  // namespace

SAPPerimeterConfigForm::Host MakePerimeterEditorHost(MainForm& form) {
  SAPPerimeterConfigForm::Host host;
  // The picker stays open after a click, so several cities can be tried in turn, each click
  // handing over its coordinates.
  host.ShowCityPicker = CityPicker(form, /*hideOnClick=*/false);
  host.Prompt = &form.prompt();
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

CustomLayersForm::Host MakeCustomLayersFormHost(MainForm& form) {
  Global& global = form.global();
  CustomLayersForm::Host host;
  host.MapManager = global.g_MapManager;
  host.Config = global.g_ConfigurationManager;
  host.Prompt = &global.Prompt();
  // The pane is looked up at each call, not when the host is made, so one created or closed in the
  // meantime is handled. With no dock, or another widget inside it, the cast gives null and
  // nothing is refreshed.
  host.PopulateLayers = [&form] {
    if (auto* pane = form.wndLayerWindow ? qobject_cast<LayerWindow*>(form.wndLayerWindow->widget()) : nullptr)
      pane->PopulateLayers();
  };
  host.RefreshCustomLayers = [&form] { form.RefreshCustomLayers(); };
  host.DeleteCustomLayer = [&form](const std::string& title) { form.DeleteCustomLayer(title); };
  return host;
}

PosTrackConfig::Host MakePosTrackConfigHost(MainForm& form) {
  Global& global = form.global();
  PosTrackConfig::Host host;
  host.Config = global.g_ConfigurationManager;
  host.Prompt = &global.Prompt();
  host.MapManager = global.g_MapManager;
  host.Queue = global.g_QueueManager;
  host.Clock = &global.Clock();
  host.ProgramFolder = global.ProgramFolder();
  host.GPSActive = [&form] { return form.GPS && form.GPS->Active(); };
  // Read afresh at each call, latitude first. No receiver, or one that is not active, gives
  // nullopt, so the dialog never gets a stale position as a current one.
  host.GPS = [&form]() -> std::optional<std::pair<double, double>> {
    if (!form.GPS || !form.GPS->Active()) return std::nullopt;
    return std::make_pair(form.GPS->latitude(), form.GPS->longitude());
  };
  // The profile takes one click: the picker goes once a city is chosen.
  host.ShowCityPicker = CityPicker(form, /*hideOnClick=*/true);
  return host;
}

// Only the configuration dialog uses the page number; the other three entries accept it to fit the
// common signature and drop it. Registering again replaces the entries.
void RegisterSettingsWindows(WindowFactories& windows) {
  windows.Settings[SettingsWindow::Config] = [](MainForm& form, std::int16_t page) { ShowConfigForm(form, page); };
  windows.Settings[SettingsWindow::SAP] = [](MainForm& form, std::int16_t) { ShowSAPConfigForm(form); };
  windows.Settings[SettingsWindow::CustomLayers] = [](MainForm& form, std::int16_t) { ShowCustomLayersForm(form); };
  windows.Settings[SettingsWindow::PosTrack] = [](MainForm& form, std::int16_t) { ShowPosTrackConfig(form); };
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

void ShowCustomLayersForm(MainForm& form) {
  try {
    CustomLayersForm dialog(MakeCustomLayersFormHost(form), &form);
    form.prompt().ShowModal(dialog);
  } catch (...) {
    ReportCaught("MainForm:ShowCustomLayersForm");
  }
}

// A cancelled dialog leaves the start mark alone. An accepted one calls UserChanged, which notes
// the user's change without a new digest, because app.config has not been written at this point.
void ShowPosTrackConfig(MainForm& form, QWidget* owner) {
  try {
    // Centred on the main window whoever opens it.
    PosTrackConfig dialog(MakePosTrackConfigHost(form), owner ? owner : &form);
    // Its OK changes the home and callsign that the next save writes.
    if (form.prompt().ShowModal(dialog) == QDialog::Accepted) StartSettings::UserChanged(form.global().ProgramFolder());
  } catch (...) {
    ReportCaught("MainForm:ShowPosTrackConfig");
  }
}

void ShowPTAboutForm(MainForm& form, QWidget* owner, std::function<void()> closed) {
  // Whoever waits for the answer (the queue's position feed) is told once, however the
  // window goes: answered, destroyed unanswered, or never shown.
  const auto waiting = std::make_shared<std::function<void()>>(std::move(closed));
  // The function is emptied before it is called, so a second run finds nothing to tell. After a
  // normal answer the Open callback tells first, and the destroyed signal that follows deleteLater
  // does nothing.
  const auto gone = [waiting] {
    if (const std::function<void()> tell = std::exchange(*waiting, nullptr)) tell();
  };
  // Declared outside the try so that the handler can delete it; it is still null if the
  // constructor threw.
  PTAboutForm* intro = nullptr;
  try {
    intro = new PTAboutForm([&form](QWidget* over) { ShowPosTrackConfig(form, over); }, owner ? owner : &form);
    QObject::connect(intro, &QObject::destroyed, gone);
    const QRect main = form.frameGeometry();
    // Half the difference in size is added to the main window's corner: with left 100, width 1000
    // and a dialog 400 wide, x is 100 + 300 = 400.
    intro->move(main.left() + (main.width() - intro->width()) / 2, main.top() + (main.height() - intro->height()) / 2);
    form.prompt().Open(*intro, [intro, gone](int) {
      // Deletion waits for the event loop, so the dialog is not destroyed while its own answer is
      // still being handled.
      intro->deleteLater();
      gone();
    });
  } catch (...) {
    ReportCaught("MainForm:ShowPTAboutForm");
    // Once connected, this deletion already tells the waiting caller through the destroyed signal;
    // the call after it covers a failure before the connection was made.
    delete intro;
    gone();
  }
}

}  // namespace NBRClient
