/*
 * Wires the layer window to the main window in both directions. The Host carries the window's
 * requests out to the catalog, the settings windows, the prompts and the map windows, while
 * SetLayerPane gives the form two callbacks that lead back into the layer window. The Host must be
 * complete before the window is built from it, and the window must exist before its callbacks are
 * registered.
 */
#include "LayerPane.h"

#include <QPointer>

#include "CatalogPane.h"
#include "CustomLayersConfigForm.h"
#include "Global.h"
#include "LayerWindow.h"
#include "MainForm.h"
#include "MapManager.h"
#include "Prompt.h"

namespace NBRClient {

QWidget* MakeLayerWindow(MainForm& form) {
  Global& global = form.global();
  LayerWindow::Host host;
  host.MapManager = global.g_MapManager;
  host.Queue = global.g_QueueManager;
  host.Config = global.g_ConfigurationManager;
  host.DLC = global.g_DownloadController;
  host.Clock = &global.Clock();
  host.cmdLayerAdd = form.dsMain.FindCommand("LayerAdd");
  host.cmdLayerRemove = form.dsMain.FindCommand("LayerRemove");
  host.cmdLayerSettings = form.dsMain.FindCommand("LayerSettings");
  host.cmdLayerUpdate = form.dsMain.FindCommand("LayerUpdate");
  host.MapLayersOptions = form.dsMain.FindPopup("MapLayersOptions");
  host.SelectCatalogNode = [&form](const std::string& id) {
    // The catalog pane is asked for at each call, so it need not exist when this pane is built;
    // without one the request is dropped.
    if (CatalogPane* catalog = form.CatalogWindow()) catalog->SelectMapNode(id);
  };
  host.DeleteCustomLayer = [&form](const std::string& title) { form.DeleteCustomLayer(title); };
  host.RefreshActiveMap = [&form] { form.RefreshActiveMap(); };
  host.ShowSettingsPage = [&form](std::int16_t page) { form.ShowSettings(SettingsWindow::Config, page); };
  host.ShowPosTrackConfig = [&form] { form.ShowSettings(SettingsWindow::PosTrack); };
  host.ShowSAPConfig = [&form] { form.ShowSettings(SettingsWindow::SAP); };
  // The folder and the layer collection are captured once, when the pane is built. With no map
  // manager at that moment layers is null and an edit does nothing.
  host.EditCustomLayer = [&form, folder = global.ProgramFolder(),
                          layers = global.g_MapManager ? global.g_MapManager->LayerCollection() : nullptr](
                             NBRMap::Layer& layer) {
    if (!layers) return;
    for (std::int32_t i = 1; i <= layers->Count(); ++i) {
      // The editor takes the collection's own element, not a bare reference, so the layer is found
      // by address among items 1 to Count. A layer outside the collection opens no editor.
      if (layers->Item(i).get() != &layer) continue;
      CustomLayersConfigForm editor({layers, &form.prompt(), folder}, &form);
      editor.LoadLayer(layers->Item(i));
      form.prompt().ShowModal(editor);
      return;
    }
  };
  host.AskYesNoCancel = [&form](const std::string& title, const std::string& text) {
    return form.prompt().AskYesNo(&form, QString::fromStdString(title), QString::fromStdString(text));
  };
  host.Prompt = &form.prompt();
  host.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
  auto* pane = new LayerWindow(std::move(host));
  // QPointer turns null when the widget is destroyed, so a callback the form still holds after
  // that does nothing.
  QPointer<LayerWindow> alive(pane);
  form.SetLayerPane({[alive](const std::string& key) {
                       if (alive) alive->DownloadingMap(key);
                     },
                     [&form, alive](const std::string& key) {
                       if (alive) form.SimulateItemCheck(*alive, key);
                     }});
  return pane;
}

}  // namespace NBRClient
