/*
 * Previews one map by laying its picture over a base project in a map viewer. LoadMap remembers
 * the map's ID and the extent to fit, UpdateMap swaps in the cached picture, and the manager's
 * settings event moves the picture when that map is edited. The remembered extent is fitted again
 * on each resize until the user presses a mouse button in the viewer. Errors in these steps go to
 * the host's status text instead of to the caller.
 */
#include "DocumentForm.h"

#include <QAction>
#include <QApplication>
#include <QVBoxLayout>

#include <filesystem>

#include "Error.h"
#include "Global.h"
#include "ImageLayer.h"
#include "MapManager.h"
#include "Paths.h"
#include "Viewer.h"

namespace NBRCatalogEditor {

namespace {
constexpr char kImageLayer[] = "Image";
constexpr int kLeftButton = 0, kRightButton = 1;
constexpr int kClickSlack = 5;  // pixels a press may move right or down and still be a click

// A map without a georeference gets the extent of a default-constructed one instead of raising an
// error.
MapKit::Extent ExtentOf(const NBRMap::Map& map) {
  const NBRMap::Georeference g = map.Georeference ? *map.Georeference : NBRMap::Georeference{};
  return MapKit::Extent::Of(g.XMin, g.YMin, g.XMax, g.YMax);
}

// A directory, an empty name or a path that cannot be examined counts as no file.
bool FileExists(const std::string& file) {
  std::error_code ec;
  return !file.empty() && std::filesystem::is_regular_file(file, ec);
}
}  // namespace

DocumentForm::DocumentForm(Global& global, Host host, QWidget* parent)
    : QWidget(parent), global_(global), host_(std::move(host)), gis_(new MapKit::Viewer(this)) {
  setObjectName("DocumentForm");
  setWindowTitle("Document");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(gis_);

  const std::pair<const char*, int> tools[] = {
      {"MapSelect", MapKit::XgisSelect}, {"MapDrag", MapKit::XgisDrag}, {"MapZoom", MapKit::XgisZoom}};
  if (host_.Command)
    for (const auto& [key, mode] : tools)
      if (QAction* action = host_.Command(key))
        connect(action, &QAction::triggered, this, [this, k = key, m = mode] { MapTool_Click(k, m); });

  connect(gis_, &MapKit::Viewer::OnMouseDown, this, [this](int button, int, int x, int y) { GIS_OnMouseDown(button, x, y); });
  connect(gis_, &MapKit::Viewer::OnMouseMove, this, [this](int, int x, int y) { GIS_OnMouseMove(x, y); });
  connect(gis_, &MapKit::Viewer::OnMouseUp, this, [this](int button, int, int x, int y) { GIS_OnMouseUp(button, x, y); });

  auto& event = global_.g_MapManager->Events.UpdateSettings;
  updateSettings_ = Platform::ScopedConnection(event, event.Connect([this](const auto& map) { MM_UpdateSettings(map); }));

  // Without its base style the preview still shows the picture.
  try {
    const std::string project = global_.g_ConfigurationManager->CatalogProjectFile();
    if (!project.empty()) gis_->Open(project);
  } catch (...) {
  }
}

DocumentForm::~DocumentForm() = default;

// Call it only inside a catch block, since it reads the exception being handled.
void DocumentForm::ReportCaught(const QString& prefix, bool beep) {
  const Platform::Error error = Platform::AsError(std::current_exception(), "DocumentForm");
  if (beep) QApplication::beep();
  if (host_.SetStatus)
    host_.SetStatus(prefix + QString::fromStdString(error.Description()) + " IN " + QString::fromStdString(error.Source()) + ".");
}

// The ID is checked before it becomes part of a path; an ID "A1" gives "A1_1.jpg" in the Cache
// folder.
std::string DocumentForm::CachedFrame(const std::string& id) const {
  if (!Platform::IsSafeId(id))
    Platform::Raise(Platform::InvalidArgument, "DocumentForm", "The map ID \"" + id + "\" cannot name a file");
  return (global_.AppPath() / "Cache" / (id + "_1.jpg")).string();
}

// The picture lies over the base map: on top of every layer.
void DocumentForm::PlaceImage(const std::string& file, const NBRMap::Map& map) {
  auto layer = std::make_shared<MapKit::ImageLayer>();
  layer->SetName(kImageLayer);
  // The layer is added even without a file. MM_UpdateSettings then finds one with no path and
  // tries to place the picture again.
  const bool exists = FileExists(file);
  if (exists) layer->SetPath(file);
  gis_->Add(layer);
  if (exists) {
    layer->SetExtent(ExtentOf(map));
    layer->SetZOrder(0);
  }
}

void DocumentForm::LoadMap(const std::shared_ptr<NBRMap::Map>& map) {
  try {
    if (!map) Platform::Raise(Platform::ObjectNotSet, "DocumentForm", "No map to show");
    mMapID_ = map->ID;
    // An address holding a backslash names a local picture.
    const std::string file =
        map->URL.find('\\') != std::string::npos ? Platform::NormalizeSeparators(map->URL) : CachedFrame(map->ID);
    PlaceImage(file, *map);
    const auto layer = gis_->Get(kImageLayer);
    // Without a picture the layer may have no extent, and the map's own georeference is used
    // instead.
    fit_ = layer && !layer->Extent().IsEmpty() ? layer->Extent() : ExtentOf(*map);
    gis_->SetVisibleExtent(*fit_);
    const auto checked = [this](const char* key) {
      QAction* action = host_.Command ? host_.Command(key) : nullptr;
      return action && action->isChecked();
    };
    // MapTool_Click reaches only the active preview, so a newly loaded one takes over the tool
    // already checked. With none checked it zooms.
    gis_->SetMode(checked("MapSelect") ? MapKit::XgisSelect
                  : checked("MapZoom") ? MapKit::XgisZoom
                  : checked("MapDrag") ? MapKit::XgisDrag
                                       : MapKit::XgisZoom);
  } catch (...) {
    ReportCaught("Error loading map: ", true);
  }
}

void DocumentForm::UpdateMap(const std::shared_ptr<NBRMap::Map>& map) {
  try {
    if (!map) Platform::Raise(Platform::ObjectNotSet, "DocumentForm", "No map to show");
    // The old layer goes first, as PlaceImage always adds a new one under the same name. If the
    // cached file is missing, the preview is left without a picture.
    if (gis_->Get(kImageLayer)) gis_->Delete(kImageLayer);
    const std::string file = CachedFrame(map->ID);
    if (FileExists(file)) PlaceImage(file, *map);
    gis_->Invalidate();
  } catch (...) {
    ReportCaught("Error updating map: ", true);
  }
}

void DocumentForm::MM_UpdateSettings(const std::shared_ptr<NBRMap::Map>& map) {
  // The event also arrives for maps other than the one shown here.
  if (!map || map->ID != mMapID_) return;
  try {
    // The picture stays decoded: only where it lies changes.
    if (auto layer = std::dynamic_pointer_cast<MapKit::ImageLayer>(gis_->Get(kImageLayer));
        layer && !layer->Path().empty()) {
      layer->SetExtent(ExtentOf(*map));
    } else {
      if (layer) gis_->Delete(kImageLayer);
      const std::string file = map->URL.find('\\') != std::string::npos ? Platform::NormalizeSeparators(map->URL)
                                                                        : CachedFrame(mMapID_);
      PlaceImage(file, *map);
    }
    gis_->Invalidate();
  } catch (...) {
    ReportCaught("Error updating settings: ", false);
  }
}

void DocumentForm::Form_Activate() {
  // The list may include this preview, so all are cleared before this one is marked active.
  if (host_.Previews)
    for (DocumentForm* preview : host_.Previews()) preview->bActive = false;
  bActive = true;
  global_.g_MapManager->SelectMap(mMapID_);
}

void DocumentForm::MapTool_Click(const char* key, int mode) {
  if (!bActive || !host_.Command) return;
  // Exactly the chosen tool stays checked. The names are compared as text, not as pointers.
  for (const char* tool : {"MapSelect", "MapDrag", "MapZoom"})
    if (QAction* action = host_.Command(tool)) action->setChecked(std::string_view(tool) == key);
  gis_->SetMode(mode);
}

void DocumentForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Fits the map again for the new size, as long as the user has not taken over the view.
  if (fit_ && !fit_->IsEmpty()) gis_->SetVisibleExtent(*fit_);
}

void DocumentForm::GIS_OnMouseDown(int, int x, int y) {
  // From here on the user decides what is visible, so later resizes must not jump back to the
  // whole map.
  fit_.reset();
  mMouseDown_ = true;
  mMouseDownX_ = x;
  mMouseDownY_ = y;
}

void DocumentForm::GIS_OnMouseMove(int x, int y) {
  // After a press at (100, 100), reaching (106, 100) makes it a drag, while (105, 105) is still a
  // click.
  if (gis_->Mode() == MapKit::XgisZoom && mMouseDown_ && (x - mMouseDownX_ > kClickSlack || y - mMouseDownY_ > kClickSlack))
    mZoomDrag_ = true;
}

void DocumentForm::GIS_OnMouseUp(int button, int x, int y) {
  fit_.reset();
  // A click centres the view on the point, then the left button doubles the zoom and the right one
  // halves it. After a drag this is skipped.
  if (gis_->Mode() == MapKit::XgisZoom && !mZoomDrag_) {
    gis_->SetCenter(gis_->ScreenToMap(QPoint(x, y)));
    if (button == kLeftButton) gis_->SetZoom(gis_->Zoom() * 2);
    else if (button == kRightButton) gis_->SetZoom(gis_->Zoom() / 2);
    gis_->Invalidate();
  }
  // Cleared only after the test above, so that the next press starts as a click again.
  mZoomDrag_ = false;
  mMouseDown_ = false;
}

}  // namespace NBRCatalogEditor
