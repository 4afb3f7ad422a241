// The main window's links to the process-wide services: its event handlers, the fan-out to
// the map windows, the start-up product reload and the GPS commands.
#include <QAction>
#include <QMdiArea>

#include "AlertHandler.h"
#include "ClientContext.h"
#include "Console.h"
#include "ErrorController.h"
#include "GPSInput.h"
#include "GPSPosition.h"
#include "GPSSimulator.h"
#include "Global.h"
#include "MainForm.h"
#include "MainFormMapHost.h"
#include "MapFanOut.h"
#include "MapManager.h"
#include "NMEAComm.h"
#include "OncePerTurn.h"
#include "Prompt.h"
#include "SAPManager.h"
#include "Sound.h"
#include "StormDataReload.h"
#include "WindowUtil.h"

namespace NBRClient {

namespace {

class AlertSound final : public AlertSoundPlayer {
 public:
  void PlayAlertSound(const NBRSTManager::StormItem& record, const std::string& StormID,
                      const std::string& SAType) override {
    Sound::PlayAlertSound(record, StormID, SAType);
  }
};

}  // namespace

struct MainForm::Services {
  explicit Services(MainForm& form);

  MainFormMapHost host;
  NMEAComm port;
  GPSInput gps;
  StormDataReload reload;
  AlertSound sound;
  AlertHandler alerts;
  MapFanOut fanOut;
  GPSSimulator simulator;
  // The newest line the status bar would show, shown once a turn rather than every line of a
  // flood.
  std::string newestStatus;
  OncePerTurn statusLine;
};

MainForm::Services::Services(MainForm& form)
    : host(form),
      port(Platform::DefaultSettingsStore()),
      gps({*form.GPS, port, Platform::DefaultSettingsStore(), form.global_.g_ConfigurationManager,
           form.global_.g_MapManager, form.global_.g_QueueManager,
           // Qt ticks the command before its handler runs; the receiver's state is the tick
           // before the click, whether the command or the GPS pane asked.
           {[&form] { return form.GPS && form.GPS->Active() ? 1 : 0; },
            [&form](std::int32_t state) {
              if (form.cmdGPSActivate) form.cmdGPSActivate->setChecked(state == 1);
            }}}),
      reload({Platform::DefaultSettingsStore(), form.global_.Clock(), form.ProgramFolder() / "Cache",
              form.global_.g_ConfigurationManager, form.global_.g_StormTrackingManager,
              form.global_.g_QueueManager, form.global_.g_MapManager,
              [&form](std::int32_t state) {
                if (QAction* legend = form.dsMain.FindCommand("ViewMapLegend")) legend->setChecked(state == 1);
              },
              [&form](bool showLatest) { form.global_.CheckUpdates(showLatest); }}),
      alerts({Platform::DefaultSettingsStore(), form.global_.g_StormTrackingManager, form.global_.g_SAPManager, &sound}),
      fanOut({host, Platform::DefaultSettingsStore(), form.global_.g_ConfigurationManager, form.global_.g_MapManager,
              form.global_.g_QueueManager, [&form](const std::string& title, const std::string& text) {
                return form.prompt().AskYesNo(&form, QString::fromStdString(title), QString::fromStdString(text));
              }}),
      simulator({form.GPS, &form.global_.Clock(),
                 [&form] { form.prompt().Warn(&form, "GPS Simulator", "Warning: Do not use this mode for navigation"); },
                 {}}),
      statusLine(&form, [&form, this] {
        if (QLabel* status = form.Panel("Status")) status->setText(QString::fromStdString(newestStatus));
      }) {}

MainFormMapHost& MainForm::MapHost() const { return services_->host; }
GPSSimulator& MainForm::Simulator() const { return services_->simulator; }

void MainForm::InitializeServices() {
  MM = global_.g_MapManager;
  SAP = global_.g_SAPManager;
  Console = global_.g_ErrorController ? global_.g_ErrorController->GetConsole() : nullptr;
  GPS = std::make_shared<GPSPosition>();
  services_ = std::make_shared<Services>(*this);
  SetMapWindowFactory(windows_.MapWindow);
  if (MM) connections_.emplace_back(MM->Events.OpenMap, MM->Events.OpenMap.Connect([this](const auto& m) { MM_OpenMap(m); }));
  if (SAP)
    connections_.emplace_back(SAP->OnAlert, SAP->OnAlert.Connect([this](auto&... args) { SAP_OnAlert(args...); }));
  if (Console)
    connections_.emplace_back(Console->OutputEvent,
                              Console->OutputEvent.Connect([this](const std::string& text) { Console_Output(text); }));
  connect(dsMain.Documents(), &QMdiArea::subWindowActivated, this, &MainForm::DocumentActivated);
}

// ---- Start-up product reload ----

void MainForm::LoadStartupDefaults() {
  if (services_) services_->reload.LoadStartupDefaults();
}
void MainForm::RefreshStormData() {
  if (services_) services_->reload.RefreshStormData();
}
void MainForm::ScheduleDownload(const std::string& ID, std::int16_t minutes) {
  if (services_) services_->reload.ScheduleDownload(ID, minutes);
}

// ---- GPS commands ----

void MainForm::cmdGPSActivate_Click() {
  if (services_) services_->gps.cmdGPSActivate_Click();
}
// Both commands are checkable: Qt has ticked or cleared them before these run, and the map
// windows and the GPS pane act on the new state. The one simulator runs here, whatever map
// windows come and go.
void MainForm::cmdGPSAutoCenter_Click() {}
void MainForm::cmdGPSTest_Click() {
  QAction* tool = dsMain.FindCommand("GPSTest");
  if (services_ && tool) services_->simulator.cmdGPSTest_Click(tool->isChecked());
}
void MainForm::cmdGPSConfigure_Click() { ShowSettings(SettingsWindow::Config, 3); }

// ---- Fan-out, map opening and alerts ----

void MainForm::MM_OpenMap(const std::shared_ptr<NBRMap::Map>& m) {
  if (services_) services_->fanOut.MM_OpenMap(m);
}

void MainForm::RefreshStormTracking() {
  if (services_) services_->fanOut.RefreshStormTracking();
}
void MainForm::RefreshPerimeter() {
  if (services_) services_->fanOut.RefreshPerimeter();
}
void MainForm::RefreshCustomLayers() {
  if (services_) services_->fanOut.RefreshCustomLayers();
}
void MainForm::DeleteCustomLayer(const std::string& name) {
  if (services_) services_->fanOut.DeleteCustomLayer(name);
}
void MainForm::RefreshActiveMap() { cmdViewRefresh_Click(); }
void MainForm::ResetActiveMapPosition() {
  if (services_) services_->fanOut.ResetActiveMapPosition();
}
void MainForm::SetMapWindowFactory(WindowFactories::MapWindowFactory factory) {
  windows_.MapWindow = std::move(factory);
  if (!services_) return;  // applied when the services are made
  if (windows_.MapWindow)
    services_->host.SetFactory([this, make = windows_.MapWindow] { return make(*this); });
  else
    services_->host.SetFactory(nullptr);
}

// Both reach the layer pane once it has registered; before that there is no row to mark.
void MainForm::DownloadingMap(const std::string& sKey) {
  if (layerPane_.DownloadingMap) layerPane_.DownloadingMap(sKey);
}
void MainForm::SimulateItemCheck(LayerList& layers, const std::string& layerKey) {
  if (services_) services_->fanOut.MapLayers_SimulateItemCheck(layers, layerKey);
}
void MainForm::MapLayers_SimulateItemCheck(const std::string& layerKey) {
  if (layerPane_.SimulateItemCheck) layerPane_.SimulateItemCheck(layerKey);
}

void MainForm::Window_KeyDown(int KeyCode, int Shift) {
  QMdiSubWindow* active = dsMain.Documents()->activeSubWindow();
  if (!active) return;
  wndDocumentWindow = active;
  // The panes pass Qt's key codes on; the map window takes virtual key codes.
  if (auto* document = qobject_cast<MapDocument*>(active->widget()))
    document->Form_KeyDown(static_cast<std::int16_t>(Util::KeyCodeOf(KeyCode)),
                           static_cast<std::int16_t>(Util::ShiftOf(Qt::KeyboardModifiers(Shift))));
}

void MainForm::SAP_OnAlert(std::string& Message, std::string& StormID, std::string& SAType, double& Distance,
                           std::int16_t& Direction, std::string& PerimeterLabel, std::int16_t& StormDirection,
                           std::int16_t& StormSpeed, float& ETA) {
  // Before the window is built and after its shut-down there is nobody to alert.
  if (!services_) return;
  services_->alerts.SAP_OnAlert(Message, StormID, SAType, Distance, Direction, PerimeterLabel, StormDirection,
                                StormSpeed, ETA);
}

void MainForm::Console_Output(const std::string& text) {
  std::optional<std::string> shown = MapFanOut::StatusText(text);
  if (!shown || !services_) return;
  services_->newestStatus = std::move(*shown);
  services_->statusLine.Ask();
}

void MainForm::DocumentActivated(QMdiSubWindow* document) {
  if (!document) return;
  wndDocumentWindow = document;
  if (auto* map = qobject_cast<MapDocument*>(document->widget())) {
    for (MapDocument* other : MapDocuments()) other->SetActive(false);
    map->SetActive(true);
    map->ActivateForm();
  }
}

}  // namespace NBRClient
