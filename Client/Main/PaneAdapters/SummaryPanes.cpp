/*
 * Registers one factory for each storm summary list and one for the detail pane. Registration
 * builds no window: a factory runs when it is called with the form, and only then does MakeHost
 * gather the managers, the commands and the dock the list sits in. The callbacks in a Host hold
 * the form, the Global object and the dock without owning them, so these must outlive the pane.
 */
#include "SummaryPanes.h"

#include <QDockWidget>

#include "GPSPosition.h"
#include "Global.h"
#include "DetailWindow.h"
#include "MDSummaryWindow.h"
#include "MainForm.h"
#include "ObsSummaryWindow.h"
#include "OutlookSummaryWindow.h"
#include "PosTrackSummaryWindow.h"
#include "Prompt.h"
#include "ReportSummaryWindow.h"
#include "SASummaryWindow.h"
#include "SpeedSamples.h"
#include "WarningSummaryWindow.h"
#include "WatchSummaryWindow.h"

namespace NBRClient {

// With no receiver record the fix goes back as it was default-built.
SummaryWindow::GPSFix GPSFix(const MainForm& form) {
  SummaryWindow::GPSFix fix;
  if (form.GPS) {
    fix.latitude = form.GPS->latitude();
    fix.longitude = form.GPS->longitude();
  }
  return fix;
}

namespace {

// The main window's services for the summary list hosted in the pane `key`.
SummaryWindow::Host MakeHost(MainForm& form, const std::string& key) {
  Global& global = form.global();
  SummaryWindow::Host host;
  host.StormTracking = global.g_StormTrackingManager;
  host.Config = global.g_ConfigurationManager;
  host.cmdSummaryCenter = form.dsMain.FindCommand("SummaryCenter");
  host.cmdSummaryDetails = form.dsMain.FindCommand("SummaryDetails");
  host.SummaryWindowPopup = form.dsMain.FindPopup("SummaryWindowPopup");
  host.WebSite = global.WebSite();
  host.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
  host.GPSActive = [] { return g_GPSActive; };
  host.GPS = [&form] { return GPSFix(form); };
  // The dock is looked up once and its bare pointer is shared by the three callbacks below, so a
  // dock with this key must exist before the list is built and must live as long as the list uses
  // them.
  QDockWidget* pane = form.dsMain.Pane(key);
  host.SetCaption = [pane](const std::string& caption) { pane->setWindowTitle(QString::fromStdString(caption)); };
  // A pane behind another tab of its dock area is hidden; raising it brings its tab forward.
  host.PaneSelected = [pane] { return pane->isVisible(); };
  host.SelectPane = [pane] { pane->raise(); };
  host.OpenURL = [&global](const std::string& url) { global.Prompt().OpenUrl(QString::fromStdString(url)); };
  return host;
}

// Makes the factory for one summary class. The dock is found by the FormName the class reports,
// not by the key the factory is registered under, so FormName has to be the key of a pane in
// dsMain.
template <typename Pane>
WindowFactories::PaneFactory Factory() {
  return [](MainForm& form) -> QWidget* { return new Pane(MakeHost(form, Pane::KindOf().FormName)); };
}

}  // namespace

void AddSummaryPanes(WindowFactories& windows) {
  windows.Panes["WarningSummaryWindow"] = Factory<WarningSummaryWindow>();
  windows.Panes["WatchSummaryWindow"] = Factory<WatchSummaryWindow>();
  windows.Panes["MDSummaryWindow"] = Factory<MDSummaryWindow>();
  windows.Panes["OutlookSummaryWindow"] = Factory<OutlookSummaryWindow>();
  windows.Panes["SASummaryWindow"] = Factory<SASummaryWindow>();
  windows.Panes["ObsSummaryWindow"] = Factory<ObsSummaryWindow>();
  windows.Panes["ReportSummaryWindow"] = Factory<ReportSummaryWindow>();
  windows.Panes["PosTrackSummaryWindow"] = Factory<PosTrackSummaryWindow>();
  // The detail pane has a Host type of its own, with no dock, caption or popup, so it cannot go
  // through Factory.
  windows.Panes["DetailWindow"] = [](MainForm& form) -> QWidget* {
    DetailWindow::Host host;
    host.StormTracking = form.global().g_StormTrackingManager;
    host.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
    host.GPS = [&form] { return GPSFix(form); };
    // A main window without the GPS switch counts as switched off.
    host.GPSActivateChecked = [&form] { return form.cmdGPSActivate && form.cmdGPSActivate->isChecked(); };
    return new DetailWindow(std::move(host));
  };
}

}  // namespace NBRClient
