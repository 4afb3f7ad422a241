/*
 * Builds the queue window's Host from the process-wide managers and the main window's services.
 * The managers, the commands and the time panel are taken once, at build time, while the
 * receiver's fix, the GPS state and the shutdown state are asked for through callbacks and so are
 * current at each call. The callbacks refer to the form and the Global object, which must both
 * outlive the pane.
 */
#include "QueuePane.h"

#include <QApplication>

#include "ClientContext.h"
#include "GPSPosition.h"
#include "Global.h"
#include "MainForm.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "QueueWindow.h"
#include "SettingsDialogs.h"
#include "SpeedSamples.h"

namespace NBRClient {

QWidget* MakeQueueWindow(MainForm& form) {
  Global& global = form.global();
  QueueWindow::Host host;
  host.Queue = global.g_QueueManager;
  host.DLC = global.g_DownloadController;
  host.MapManager = global.g_MapManager;
  host.StormTracking = global.g_StormTrackingManager;
  host.SAP = global.g_SAPManager;
  host.Config = global.g_ConfigurationManager;
  host.ProgramFolder = global.ProgramFolder();
  host.Clock = &global.Clock();
  host.cmdDownload = form.dsMain.FindCommand("Download");
  host.cmdRemoveFromQueue = form.dsMain.FindCommand("RemoveFromQueue");
  host.cmdDownloadPopup = form.dsMain.FindPopup("DownloadPopup");
  host.TimePanel = form.Panel("Time");
  host.DownloadingMap = [&form](const std::string& id) { form.DownloadingMap(id); };
  host.MapLayers_SimulateItemCheck = [&form](const std::string& key) { form.MapLayers_SimulateItemCheck(key); };
  host.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
  // The position report carries the receiver's fix while a receiver or simulator is on.
  host.GPSActive = [] { return g_GPSActive; };
  // Copies the receiver's values at the moment of the call. Without a receiver record the fix goes
  // back as it was default-built.
  host.GPS = [&form] {
    QueueWindow::GPSFix fix;
    if (form.GPS) {
      fix.latitude = form.GPS->latitude();
      fix.longitude = form.GPS->longitude();
      fix.Direction = form.GPS->Direction();
    }
    return fix;
  };
  host.LoadDataFeedURLs = [&global](const std::string& suffix, NBRDownload::QueueManager* queue) {
    global.LoadDataFeedURLs(suffix, queue);
  };
  host.ShowPositionReportingIntro = [&form](QWidget* owner, std::function<void()> answered) {
    ShowPTAboutForm(form, owner, std::move(answered));
  };
  // Asked at each call, because a value copied here would stay at what it was when the pane was
  // built.
  host.ShuttingDown = [&form] { return form.Unloaded(); };
  return new QueueWindow(std::move(host));
}

}  // namespace NBRClient
