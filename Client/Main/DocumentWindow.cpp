#include "DocumentWindow.h"

#include "CatalogPane.h"
#include "DocumentForm.h"
#include "Global.h"
#include "LayerWindow.h"
#include "MainForm.h"

#include <QLabel>

namespace NBRClient {

MapDocument* MakeDocumentForm(MainForm& form) {
  Global& global = form.global();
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
  host.ZoomLock = [&form] { return form.ZoomLock; };
  host.SetStatusPanel = [&form](const std::string& key, const std::string& text) {
    if (QLabel* panel = form.Panel(key)) panel->setText(QString::fromStdString(text));
  };
  if (form.wndLayerWindow) host.MapLayers = dynamic_cast<LayerList*>(form.wndLayerWindow->widget());
  host.Prompt = &global.Prompt();
  host.PopulateLayers = [&form] {
    if (auto* pane = form.wndLayerWindow ? qobject_cast<LayerWindow*>(form.wndLayerWindow->widget()) : nullptr)
      pane->PopulateLayers();
  };
  return new DocumentForm(std::move(host));
}

}  // namespace NBRClient
