#pragma once
// A map preview: the map's cached picture placed by its georeference over the base map
// style, in a document window of the main window. One per map; the main window finds it by
// its Tag (the map ID). It follows edits of the map's bounds, and the map tools (select,
// pan, zoom) act on the preview activated last.
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "Event.h"
#include "Extent.h"
#include "Map.h"

class QAction;

namespace MapKit {
class Viewer;
}

namespace NBRCatalogEditor {

class Global;

class DocumentForm : public QWidget {
 public:
  struct Host {
    std::function<QAction*(std::string_view)> Command;  // the docking host's tools by key
    std::function<void(const QString&)> SetStatus;
    // Every open preview, to tell the others that this one is now the active one.
    std::function<std::vector<DocumentForm*>()> Previews;
  };

  DocumentForm(Global& global, Host host, QWidget* parent = nullptr);
  ~DocumentForm() override;

  // Shows the map: its local file when its address names one, else its cached frame.
  void LoadMap(const std::shared_ptr<NBRMap::Map>& map);
  // Shows the newest cached frame again after a download.
  void UpdateMap(const std::shared_ptr<NBRMap::Map>& map);
  // This preview became the active one: the others learn it, and the map is selected.
  void Form_Activate();

  std::string Tag;
  bool bActive = false;
  const std::string& MapID() const { return mMapID_; }
  MapKit::Viewer& GIS() const { return *gis_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string CachedFrame(const std::string& id) const;
  void PlaceImage(const std::string& file, const NBRMap::Map& map);
  void MapTool_Click(const char* key, int mode);
  void MM_UpdateSettings(const std::shared_ptr<NBRMap::Map>& map);
  void GIS_OnMouseDown(int button, int x, int y);
  void GIS_OnMouseMove(int x, int y);
  void GIS_OnMouseUp(int button, int x, int y);
  void ReportCaught(const QString& prefix, bool beep);

  Global& global_;
  Host host_;
  MapKit::Viewer* gis_;
  std::string mMapID_;
  bool mMouseDown_ = false;
  int mMouseDownX_ = 0;
  int mMouseDownY_ = 0;
  bool mZoomDrag_ = false;
  // Until the user moves the view, the whole picture stays in view as the window settles.
  std::optional<MapKit::Extent> fit_;
  Platform::ScopedConnection updateSettings_;
};

}  // namespace NBRCatalogEditor
