#pragma once
// A map window of the harness on a fixed view, with what the cell and report tests read back:
// the console, a layer's shapes and the pixels of a saved shot.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTimer>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Coordinate.h"
#include "Error.h"
#include "MapWindowHarness.h"

namespace NBRClient::Testing {

// The layer pane as a set of ticked keys; a key it does not know fails as the pane's tree does.
class TickedLayerList : public LayerList {
 public:
  void DownloadingMap(const std::string&) override {}
  void TickItem(const std::string& key) override { ticked.insert(key); }
  bool Checked(const std::string& key) const override {
    if (!known.count(key)) throw Platform::Error(35601, "LayerList", "Element not found");
    return ticked.count(key) > 0;
  }
  void SetChecked(const std::string& key, bool on) override { on ? (void)ticked.insert(key) : (void)ticked.erase(key); }
  void UncheckAll() override { ticked.clear(); }
  std::set<std::string> known{"_GPS", "_SAP", "_PosTrack", "_SA", "_METAR", "_Report", "_Warning", "_Watch", "_MD", "_Outlook"};
  std::set<std::string> ticked;
};

// A vertex list from longitude, latitude pairs.
inline std::shared_ptr<NBRSTManager::CoordinateList> Ring(std::initializer_list<std::pair<double, double>> lonLat) {
  auto ring = std::make_shared<NBRSTManager::CoordinateList>();
  for (const auto& [lon, lat] : lonLat) ring->Add(std::make_shared<NBRSTManager::Coordinate>(NBRSTManager::Coordinate{lon, lat}));
  return ring;
}

class OverlayWindowTest : public ::testing::Test {
 protected:
  // A window whose view shows at least `view` (fitted to the window's shape about its centre),
  // with the repaint follow-up stopped so that only the test draws.
  DocumentForm& Window(const MapKit::Extent& view, QSize size = {400, 425}) {
    DocumentForm& w = h.Open("DemoPlains", size);
    w.GIS->SetVisibleExtent(view);
    w.RepaintTimer->stop();
    w.mRepaintPending = false;
    return w;
  }
  static std::shared_ptr<MapKit::VectorLayer> Layer(DocumentForm& w, const std::string& name) {
    return w.GIS->GetVector(name);
  }
  // The shapes of a layer whose effective marker style is `style`.
  static std::vector<std::shared_ptr<MapKit::Shape>> WithMarker(DocumentForm& w, const std::string& layer, int style) {
    std::vector<std::shared_ptr<MapKit::Shape>> found;
    for (const auto& s : Layer(w, layer)->Shapes())
      if (s->ShapeType() == MapKit::XgisShapeTypePoint && s->EffectiveParams().Marker.Style == style) found.push_back(s);
    return found;
  }
  // Console text written since `from`.
  std::string ConsoleSince(std::size_t from) const { return h.ConsoleText().substr(from); }
  std::size_t ConsoleMark() const { return h.ConsoleText().size(); }
  // The pixel of the window's shot at a map point.
  static QColor PixelAt(DocumentForm& w, const QImage& shot, const MapKit::Point& p) {
    return shot.pixelColor(w.GIS->mapTo(&w, w.GIS->MapToScreen(p)));
  }

  MapWindowHarness h;
};

}  // namespace NBRClient::Testing
