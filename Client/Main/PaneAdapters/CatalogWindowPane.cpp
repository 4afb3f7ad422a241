/*
 * Joins the catalog widget to the CatalogPane interface and fills the Host through which that
 * widget reaches the main window. The factory puts the shared managers, the open catalog and the
 * tool commands into the Host, and wraps key presses and the catalog editor as callbacks. Those
 * callbacks hold the form by reference, so the form must outlive the pane.
 */
#include "CatalogWindowPane.h"

#include "CatalogPane.h"
#include "CatalogWindow.h"
#include "Global.h"
#include "MainForm.h"

namespace NBRClient {

namespace {

// The catalog pane seen through what the main window asks of it.
class CatalogWindowPane final : public CatalogWindow, public CatalogPane {
 public:
  using CatalogWindow::CatalogWindow;
  // Both bases declare these names, so the qualified call is needed: a bare LoadCatalog here would
  // find this override again and recurse without end.
  bool LoadCatalog(const std::string& file) override { return CatalogWindow::LoadCatalog(file); }
  bool ReadCatalogAgain(const std::string& file) override { return CatalogWindow::ReadCatalogAgain(file); }
  void UncheckAll() override { CatalogWindow::UncheckAll(); }
  NBRMap::CatalogStructure GetStructure() const override { return CatalogWindow::GetStructure(); }
  void Written(const NBRMap::CatalogStructure& structure) override { CatalogWindow::Written(structure); }
  bool HoldsUsersTicks() const override { return CatalogWindow::HoldsUsersTicks(); }
  void SelectMapNode(const std::string& mapID) override { SelectAndTick(mapID); }
};

}  // namespace

QWidget* MakeCatalogWindow(MainForm& form) {
  Global& global = form.global();
  CatalogWindow::Host host;
  host.MapManager = global.g_MapManager;
  host.Queue = global.g_QueueManager;
  host.Config = global.g_ConfigurationManager;
  host.ProgramFolder = global.ProgramFolder();
  host.Clock = &global.Clock();
  host.File = form.OpenCatalog();
  host.cmdOpenMap = form.dsMain.FindCommand("OpenMap");
  host.cmdAddToQueue = form.dsMain.FindCommand("AddToQueue");
  host.cmdDownload = form.dsMain.FindCommand("Download");
  host.cmdEditMapProperties = form.dsMain.FindCommand("EditMapProperties");
  host.cmdCatalogWindowPopup = form.dsMain.FindPopup("CatalogWindowPopup");
  host.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
  host.EditMapProperties = [&form] { form.cmdFileCatalogEditor_Click(); };
  // The caller gets a plain QWidget pointer, from which the CatalogPane side is reached by a
  // dynamic_cast.
  return new CatalogWindowPane(std::move(host));
}

}  // namespace NBRClient
