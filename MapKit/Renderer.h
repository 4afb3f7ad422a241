#pragma once
// Draws a viewer's layers into any QPainter (the widget, or a QImage for tests, screenshots
// and benchmarks): layers bottom first, culled to the view, labels of all layers last.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "DrawParams.h"
#include "ViewTransform.h"

class QPainter;

namespace MapKit {

class LayerList;
class VectorLayer;
class ImageLayer;
class Shape;

class Renderer {
 public:
  Renderer();
  ~Renderer();
  void Render(QPainter& painter, const LayerList& layers, const ViewTransform& view);

 private:
  struct PendingLabel {
    QString text;
    QPointF anchor;
    double gap = 0;
    double angle = 0;  // degrees, for labels that follow a line
    bool follow = false;
    double opacity = 1;
    const LabelParams* params = nullptr;  // lives in the shape or layer while drawing
  };
  struct CachedFont {
    QFont font;
    QFontMetricsF metrics;
  };

  void DrawVectorLayer(QPainter& painter, const VectorLayer& layer, const ViewTransform& view);
  void DrawImageLayer(QPainter& painter, const ImageLayer& layer, const ViewTransform& view);
  void DrawShape(QPainter& painter, const Shape& shape, const ViewTransform& view);
  void QueueLabel(const Shape& shape, const DrawParams& params, const std::vector<QPolygonF>& parts,
                  const ViewTransform& view);
  void DrawLabels(QPainter& painter);
  const CachedFont& FontFor(const FontParams& font);

  std::vector<PendingLabel> labels_;
  const DrawParams* lastParams_ = nullptr;  // pen and brush already set for these
  double layerOpacity_ = 1;
  QImage buffer_;
  std::map<std::string, std::unique_ptr<CachedFont>> fonts_;
};

// Draws one marker of the given parameters centred at a screen point.
void DrawMarker(QPainter& painter, const QPointF& at, const MarkerParams& marker);

}  // namespace MapKit
