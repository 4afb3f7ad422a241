// The main window's links to the process-wide services: its event handlers, the fan-out to
// the map windows, the start-up product reload and the GPS commands.
#include <QMdiArea>

#include "ClientContext.h"
#include "Console.h"
#include "ErrorController.h"
#include "Global.h"
#include "MainForm.h"
#include "MapManager.h"
#include "SAPManager.h"

namespace NBRClient {

void MainForm::InitializeServices() {
  MM = global_.g_MapManager;
  SAP = global_.g_SAPManager;
  Console = global_.g_ErrorController ? global_.g_ErrorController->GetConsole() : nullptr;
  if (MM) connections_.emplace_back(MM->Events.OpenMap, MM->Events.OpenMap.Connect([this](const auto& m) { MM_OpenMap(m); }));
  if (SAP)
    connections_.emplace_back(SAP->OnAlert, SAP->OnAlert.Connect([this](auto&... args) { SAP_OnAlert(args...); }));
  if (Console)
    connections_.emplace_back(Console->OutputEvent,
                              Console->OutputEvent.Connect([this](const std::string& text) { Console_Output(text); }));
  connect(dsMain.Documents(), &QMdiArea::subWindowActivated, this, &MainForm::DocumentActivated);
}

// ---- Start-up product reload ----

void MainForm::LoadStartupDefaults() {}
void MainForm::RefreshStormData() {}
void MainForm::ScheduleDownload(const std::string&, std::int16_t) {}

// ---- GPS commands ----

void MainForm::cmdGPSActivate_Click() {}
void MainForm::cmdGPSAutoCenter_Click() {}
void MainForm::cmdGPSTest_Click() {}
void MainForm::cmdGPSConfigure_Click() {}

// ---- Fan-out, map opening and alerts ----

void MainForm::MM_OpenMap(const std::shared_ptr<NBRMap::Map>&) {}

void MainForm::RefreshStormTracking() {
  for (MapDocument* document : MapDocuments()) document->RefreshStormTracking();
}
void MainForm::RefreshPerimeter() {
  for (MapDocument* document : MapDocuments()) document->RefreshPerimeter();
}
void MainForm::RefreshCustomLayers() {
  for (MapDocument* document : MapDocuments()) document->RefreshCustomLayers();
}
void MainForm::DeleteCustomLayer(const std::string& name) {
  for (MapDocument* document : MapDocuments()) document->DeleteLayer(name);
}
void MainForm::RefreshActiveMap() { cmdViewRefresh_Click(); }
void MainForm::ResetActiveMapPosition() {
  for (MapDocument* document : MapDocuments()) {
    if (!document->bActive) continue;
    document->ResetLastMapPosition();
    return;
  }
}
void MainForm::DownloadingMap(const std::string&) {}
void MainForm::MapLayers_SimulateItemCheck(const std::string&) {}

void MainForm::Window_KeyDown(int KeyCode, int Shift) {
  QMdiSubWindow* active = dsMain.Documents()->activeSubWindow();
  if (!active) return;
  wndDocumentWindow = active;
  if (auto* document = qobject_cast<MapDocument*>(active->widget())) document->Form_KeyDown(KeyCode, Shift);
}

void MainForm::SAP_OnAlert(std::string& Message, std::string&, std::string&, double&, std::int16_t&, std::string&,
                           std::int16_t&, std::int16_t&, float&) {
  WriteLine(Message);
}

void MainForm::Console_Output(const std::string& text) {
  if (text.size() < 4) return;
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    shown += text[i];
  }
  if (QLabel* status = Panel("Status")) status->setText(QString::fromStdString(shown));
}

void MainForm::DocumentActivated(QMdiSubWindow* document) {
  if (!document) return;
  wndDocumentWindow = document;
  if (auto* map = qobject_cast<MapDocument*>(document->widget())) {
    for (MapDocument* other : MapDocuments()) other->bActive = false;
    map->bActive = true;
    map->ActivateForm();
  }
}

}  // namespace NBRClient
