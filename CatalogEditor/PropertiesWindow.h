#pragma once
// The property pane: the settings of the map or folder last chosen, as rows of caption and
// value.
#include <QWidget>

#include <memory>
#include <string>

#include "Event.h"
#include "Map.h"

namespace NBRCatalogEditor {

class Global;

class PropertiesWindow : public QWidget {
 public:
  struct Host {
    // Hands a folder's edited tag to the main window.
    std::function<void(const std::string& key, const std::string& tag)> UpdateFolder;
  };

  PropertiesWindow(Global& global, Host host, QWidget* parent = nullptr);
  ~PropertiesWindow() override;

  void Disable();
  void Enable();
  void ClearProperties();
  void SelectFolder(const std::string& key, const std::string& tag);

  const std::string& ShownMapID() const { return shownMap_; }
  const std::string& ShownFolderKey() const { return shownFolder_; }

 private:
  void MM_SelectMap(const std::shared_ptr<NBRMap::Map>& map);

  Global& global_;
  Host host_;
  std::string shownMap_;
  std::string shownFolder_;
  Platform::ScopedConnection selectMap_;
};

}  // namespace NBRCatalogEditor
