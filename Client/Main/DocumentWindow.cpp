/*
 * Creates a map window and connects it to the main window through a host, a bundle of pointers and
 * callbacks. Before that, the detail cards get a host of their own and the hover button is
 * created. Pointers are copied as they stand when the window is made, while most callbacks hold
 * the main form or its Global by reference and look things up when called, so those two must
 * outlive them. Closing the cards takes a round trip: the map window's callback emits the main
 * form's signal, and the connection made here unloads them.
 */
#include "DocumentWindow.h"

#include "CardFrame.h"
#include "CatalogPane.h"
#include "DetailButton.h"
#include "DocumentForm.h"
#include "ETASpeedForm.h"
#include "Global.h"
#include "LayerWindow.h"
#include "MainForm.h"
#include "MapManager.h"
#include "ObservationCard.h"
#include "PositionCard.h"
#include "PositionCards.h"
#include "Prompt.h"
#include "ReportCard.h"
#include "SAPManager.h"
#include "SAPPerimeterConfigForm.h"
#include "SettingsDialogs.h"
#include "SpeedSamples.h"
#include "StartSettings.h"
#include "SummaryPanes.h"
#include "WarningCard.h"
#include "WebcamCard.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

namespace NBRClient {
namespace {

// The map cards and the hover button reach the main window through one host; the cards go
// with every closing map window and with the main window, the hover button with the latter.
void WireDetailCards(MainForm& form) {
  Global& global = form.global();
  CardHost cards;
  cards.StormTracking = global.g_StormTrackingManager;
  cards.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
  cards.OpenURL = [&global](const std::string& url) { global.Prompt().OpenUrl(QString::fromStdString(url)); };
  cards.WebSite = global.WebSite();
  cards.ProgramFolder = global.ProgramFolder();
  cards.Clock = &global.Clock();
  // Looked up at each call, so a catalog loaded later is taken into account; without a catalog or
  // that map the address is empty.
  cards.PositionsFeed = [&global] {
    const auto& maps = global.g_MapManager;
    const auto feed = maps && maps->MapCollection() ? maps->MapCollection()->Item("STPosTrack") : nullptr;
    return feed ? feed->URL : std::string();
  };
  // The GPS fix wins while GPS is active, then the configured home position; without a
  // configuration the fix is returned as constructed.
  cards.UserPosition = [&form] {
    if (g_GPSActive) return GPSFix(form);
    SummaryWindow::GPSFix home;
    if (const auto& config = form.global().g_ConfigurationManager) {
      home.latitude = config->GPSConfig->HomeLatitude;
      home.longitude = config->GPSConfig->HomeLongitude;
    }
    return home;
  };
  SetCardHost(std::move(cards));
  // The host above is renewed with each map window, but the signals are connected once per main
  // form. Without this mark, a third map window would leave three connections, each unloading the
  // cards again.
  if (form.property("nbrCardsWired").toBool()) return;
  form.setProperty("nbrCardsWired", true);
  QObject::connect(&form, &MainForm::unloadingDetails, [] {
    SingleCard<PositionDetail>::Unload();
    SingleCard<WebcamDetail>::Unload();
    SingleCard<ReportDetail>::Unload();
    SingleCard<ObsDetail>::Unload();
    SingleCard<WarningDetail>::Unload();
  });
  // Tied to the form's destruction, not to a closing map window, because the one button serves the
  // map windows together.
  QObject::connect(&form, &QObject::destroyed, [] { DetailButton::Unload(); });
}

}  // namespace

MapDocument* MakeDocumentForm(MainForm& form) {
  Global& global = form.global();
  WireDetailCards(form);
  // Loaded with the first map window, so that it is ready before the first hover.
  DetailButton::Instance();
  DocumentForm::Host host;
  host.FindTool = [&form](const std::string& key) { return form.dsMain.FindCommand(key); };
  host.FindPopup = [&form](const std::string& key) { return form.dsMain.FindPopup(key); };
  host.StyleSelector = form.MapStyleSelector();
  host.STM = global.g_StormTrackingManager;
  host.GPS = form.GPS;
  host.MapManager = global.g_MapManager;
  host.Queue = global.g_QueueManager;
  host.Config = global.g_ConfigurationManager;
  host.ProgramFolder = global.ProgramFolder();
  host.Clock = &global.Clock();
  // Builds a fresh list at each call, leaving out documents that are not DocumentForm windows.
  host.MapWindows = [&form] {
    std::vector<DocumentForm*> windows;
    for (MapDocument* document : form.MapDocuments())
      if (auto* window = qobject_cast<DocumentForm*>(document)) windows.push_back(window);
    return windows;
  };
  host.SelectCatalogNode = [&form](const std::string& id) {
    if (CatalogPane* catalog = form.CatalogWindow()) catalog->SelectMapNode(id);
  };
  host.UnloadDetailCards = [&form] { emit form.unloadingDetails(); };
  host.ShuttingDown = [&form] { return form.Unloaded(); };
  host.SettingsChangedByUser = [&global] { StartSettings::UserChanged(global.ProgramFolder()); };
  host.ZoomLock = [&form] { return form.ZoomLock; };
  host.SetStatusPanel = [&form](const std::string& key, const std::string& text) {
    if (QLabel* panel = form.Panel(key)) panel->setText(QString::fromStdString(text));
  };
  host.ZoomCenter = [&global] { return global.g_SAPManager && global.g_SAPManager->ZoomCenter(); };
  host.ShowDetailButton = [](std::int32_t x, std::int32_t y, std::int16_t width, std::int16_t height, bool filled,
                             const std::string& descriptor, const std::string& elementID) {
    DetailButton::Instance().ShowButton(x, y, width, height, filled, descriptor, elementID);
  };
  host.ShowWarningCard = [](const std::shared_ptr<NBRSTManager::Warning>& W, std::int32_t left,
                            std::int32_t topBeforeHeight) {
    WarningDetail& card = SingleCard<WarningDetail>::Get();
    card.SetLeft(left);
    // The caller gives the card's bottom edge, since it doesn't know the height: with 300 and a
    // card 120 high, the top is 180. The card is placed before it is shown.
    card.SetTop(topBeforeHeight - card.Height());
    card.ShowWarning(*W);
  };
  host.ShowReportCard = [](const std::shared_ptr<NBRSTManager::Report>& R, std::int32_t left,
                           std::int32_t topBeforeHeight) {
    ReportDetail& card = SingleCard<ReportDetail>::Get();
    card.SetLeft(left);
    card.SetTop(topBeforeHeight - card.Height());
    card.ShowReport(*R);
  };
  host.ShowObsCard = [](const std::shared_ptr<NBRSTManager::METAR>& M, std::int32_t left,
                        std::int32_t topBeforeHeight) {
    ObsDetail& card = SingleCard<ObsDetail>::Get();
    card.SetLeft(left);
    card.SetTop(topBeforeHeight - card.Height());
    card.ShowObs(*M);
  };
  host.ShowPositionCard = [&form](const std::shared_ptr<NBRSTManager::Position>& position, std::int32_t left,
                                  std::int32_t topBeforeHeight) { ShowPositionCard(form, position, left, topBeforeHeight); };
  host.SAP = global.g_SAPManager;
  // True needs both an accepted dialog and a clear Cancelled flag. The editor lives on the stack,
  // which works because the modal call returns before it goes out of scope.
  host.EditPerimeter = [&form](const std::shared_ptr<NBRSAP::Perimeter>& perimeter) {
    SAPPerimeterConfigForm editor(MakePerimeterEditorHost(form), &form);
    editor.LoadPerimeter(perimeter);
    const int result = form.prompt().ShowModal(editor);
    return result == QDialog::Accepted && !editor.Cancelled;
  };
  host.ShowETASpeedForm = [&form] {
    // One speed dialog, modeless, shared by every map window.
    static QPointer<ETASpeedForm> open;
    if (!open) {
      open = new ETASpeedForm(&form);
      // Closing deletes the dialog, and the QPointer then turns null, so the next call makes a new
      // one instead of using a dead pointer.
      open->setAttribute(Qt::WA_DeleteOnClose);
    } else {
      // A dialog that is still open is kept and loaded afresh.
      open->Form_Load();
    }
    open->show();
    open->raise();
    open->activateWindow();
  };
  // Set once, when the map window is made; without a layer window the host keeps its initial
  // value. PopulateLayers below looks the pane up at each call instead.
  if (form.wndLayerWindow) host.MapLayers = dynamic_cast<LayerList*>(form.wndLayerWindow->widget());
  host.Prompt = &global.Prompt();
  host.PopulateLayers = [&form] {
    if (auto* pane = form.wndLayerWindow ? qobject_cast<LayerWindow*>(form.wndLayerWindow->widget()) : nullptr)
      pane->PopulateLayers();
  };
  return new DocumentForm(std::move(host));
}

}  // namespace NBRClient
