#pragma once
// Draws a viewer's layers into any QPainter (the widget, or a QImage for tests, screenshots
// and benchmarks): layers bottom first, culled to the view, labels of all layers last.
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <atomic>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "DrawParams.h"
#include "SymbolSprites.h"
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
  // Draws only what reaches the screen rectangle (the painter clips to it): the strips a pan
  // uncovers.
  void Render(QPainter& painter, const LayerList& layers, const ViewTransform& view, const QRectF& area);
  // Drawing stops early, leaving the picture unfinished, once `stop` is set (a drawing on a
  // worker that a newer one replaced).
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
  // Drops the symbols drawn ahead, for symbols whose drawing changed.
  void ForgetSprites() { sprites_.Clear(); }
  // The view-sized picture a layer drawn with transparency is drawn into first, kept between
  // drawings; given back while the view stands still.
  void ReleaseBuffer() { buffer_ = QImage(); }
  bool HoldsBuffer() const { return !buffer_.isNull(); }
  // Where shapes that reach into the visible extent can lie: markers and wide outlines reach
  // beyond their geometry.
  static MapKit::Extent Reach(const MapKit::Extent& visible, double zoom) { return visible.Grown(64.0 / zoom); }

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
  // A label's text laid out once: its lines, their widths and the widest.
  struct LaidOutText {
    std::vector<QStaticText> lines;
    std::vector<double> widths;
    double width = 0;
  };
  struct CachedFont {
    QFont font;
    QFontMetricsF metrics;
    QHash<QString, LaidOutText> texts;
  };

  void RenderIn(QPainter& painter, const LayerList& layers, const ViewTransform& view, const MapKit::Extent& visible);
  void DrawVectorLayer(QPainter& painter, const VectorLayer& layer, const ViewTransform& view, const MapKit::Extent& visible);
  void DrawImageLayer(QPainter& painter, const ImageLayer& layer, const ViewTransform& view);
  void DrawShape(QPainter& painter, const Shape& shape, const ViewTransform& view);
  // The shape's parts in screen pixels, kept with the shape until the view or shape changes.
  static const std::vector<QPolygonF>& Project(const Shape& shape, const ViewTransform& view);
  // Where the shape's drawing can reach on the screen.
  static QRectF ReachOnScreen(const Shape& shape, const std::vector<QPolygonF>& parts);
  void QueueLabel(const Shape& shape, const DrawParams& params, const std::vector<QPolygonF>& parts,
                  const ViewTransform& view);
  void DrawLabels(QPainter& painter);
  CachedFont& FontFor(const FontParams& font);
  static const LaidOutText& LayOut(CachedFont& font, const QString& text);

  std::vector<PendingLabel> labels_;
  const DrawParams* lastParams_ = nullptr;  // pen and brush already set for these
  double layerOpacity_ = 1;
  QImage buffer_;
  std::map<std::string, std::unique_ptr<CachedFont>> fonts_;
  SymbolSprites sprites_;
  const std::atomic<bool>* stop_ = nullptr;
};

// Draws one marker of the given parameters centred at a screen point.
void DrawMarker(QPainter& painter, const QPointF& at, const MarkerParams& marker);

}  // namespace MapKit
