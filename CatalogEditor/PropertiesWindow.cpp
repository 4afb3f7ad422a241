#include "PropertiesWindow.h"

#include "Global.h"

namespace NBRCatalogEditor {

PropertiesWindow::PropertiesWindow(Global& global, Host host, QWidget* parent)
    : QWidget(parent), global_(global), host_(std::move(host)) {
  setObjectName("PropertiesWindow");
  setWindowTitle("Map Properties");
  auto& event = global_.g_MapManager->Events.SelectMap;
  selectMap_ = Platform::ScopedConnection(event, event.Connect([this](const std::shared_ptr<NBRMap::Map>& map) { MM_SelectMap(map); }));
}

PropertiesWindow::~PropertiesWindow() = default;

void PropertiesWindow::Disable() { setEnabled(false); }
void PropertiesWindow::Enable() { setEnabled(true); }
void PropertiesWindow::ClearProperties() {}

void PropertiesWindow::SelectFolder(const std::string& key, const std::string&) {
  shownFolder_ = key;
  shownMap_.clear();
  Enable();
}

void PropertiesWindow::MM_SelectMap(const std::shared_ptr<NBRMap::Map>& map) {
  if (!map) return;
  shownFolder_.clear();
  shownMap_ = map->ID;
  Enable();
}

}  // namespace NBRCatalogEditor
