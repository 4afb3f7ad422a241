/*
 * Loads a catalog file into the shared map manager and lists the titles of its maps. The manager
 * holds the catalog; the rows are a copy of its titles, rebuilt after each successful load.
 */
#include "CatalogListPane.h"

#include <filesystem>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Global.h"
#include "MainForm.h"
#include "MapManager.h"

namespace NBRClient {

CatalogListPane::CatalogListPane(MainForm& form, QWidget* parent) : QListWidget(parent), form_(form) {
  setObjectName("CatalogWindow");
  LoadCatalog({});
}

void CatalogListPane::LoadCatalog(const std::string& file) {
  try {
    auto& global = form_.global();
    if (!global.g_MapManager) return;
    std::string path = file;
    if (path.empty()) {
      if (!global.g_ConfigurationManager) return;
      path = global.g_ConfigurationManager->AppConfig->DefaultCatalog;
      std::error_code ec;
      // With the error code, a path that can't be examined counts as no file instead of throwing,
      // and the list stays as it was.
      if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
    }
    global.g_MapManager->Load(path);
    Fill();
  } catch (...) {
    ReportCaught("CatalogWindow:LoadCatalog");
  }
}

// The rows are plain text without check boxes, so there is nothing to clear.
void CatalogListPane::UncheckAll() {}

NBRMap::CatalogStructure CatalogListPane::GetStructure() const {
  const auto& manager = form_.global().g_MapManager;
  return NBRMap::CatalogStructure::FromXml(manager ? manager->ToXML() : std::string());
}

void CatalogListPane::Fill() {
  clear();
  const auto& maps = form_.global().g_MapManager->MapCollection();
  if (!maps) return;
  // The collection counts from 1: with three maps the indexes run 1, 2, 3.
  for (std::int32_t i = 1; i <= maps->Count(); ++i)
    if (const auto map = maps->Item(i)) addItem(QString::fromStdString(map->Title));
}

}  // namespace NBRClient
