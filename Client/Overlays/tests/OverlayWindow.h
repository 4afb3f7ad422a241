#pragma once
// A map window of the harness on a fixed view, with what the cell and report tests read back:
// the console, a layer's shapes and the pixels of a saved shot.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "MapKit/Shape.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"

namespace NBRClient::Testing {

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
