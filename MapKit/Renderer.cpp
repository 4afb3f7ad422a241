/*
 * Paints the layers in list order and their labels on top of them all. RenderIn walks the layers,
 * sets layerOpacity_ for the one at hand, and passes vector layers to DrawVectorLayer and pictures
 * to DrawImageLayer. DrawVectorLayer culls the shapes and draws them directly or through buffer_;
 * DrawShape also queues their labels in labels_, which DrawLabels paints and empties at the end.
 * Projected points are cached in the shapes and scaled pictures in the image layers, so drawing
 * writes to them although the layers are const. Fonts, text layouts and sprites stay in the
 * renderer between drawings.
 */
#include "Renderer.h"

#include "NamedFont.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Color.h"
#include "FrameCache.h"
#include "ImageLayer.h"
#include "LayerList.h"
#include "Shape.h"
#include "Symbol.h"
#include "VectorLayer.h"

namespace MapKit {

namespace {

// A picture is kept scaled whole while that copy stays within twice the view's pixels (at
// least a million); deeper zooms scale the visible part per view.
qint64 MaxScaledPixels(const QSize& view) { return std::max<qint64>(1LL << 20, 2LL * view.width() * view.height()); }

// Unknown style numbers fall back to a solid line, so a bad value still shows something.
Qt::PenStyle ToPenStyle(int style) {
  switch (style) {
    case XpsDash: return Qt::DashLine;
    case XpsDot: return Qt::DotLine;
    case XpsDashDot: return Qt::DashDotLine;
    case XpsDashDotDot: return Qt::DashDotDotLine;
    case XpsClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle ToBrushStyle(int pattern) {
  switch (pattern) {
    case XbsClear: return Qt::NoBrush;
    case XbsHorizontal: return Qt::HorPattern;
    case XbsVertical: return Qt::VerPattern;
    case XbsFDiagonal: return Qt::FDiagPattern;
    case XbsBDiagonal: return Qt::BDiagPattern;
    case XbsCross: return Qt::CrossPattern;
    case XbsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

// Width 0 has to become NoPen here, because Qt draws a pen of width 0 as a one-pixel line. Flat
// caps keep dashes at their own length; DrawShape switches to round caps for lines.
QPen MakePen(int color, int width, int style) {
  double w = PixelsOf(width);
  if (w <= 0 || style == XpsClear) return QPen(Qt::NoPen);
  QPen pen(ToQColor(color), w, ToPenStyle(style), Qt::FlatCap, Qt::RoundJoin);
  return pen;
}

QPolygonF StarOf(const QPointF& c, double s, bool diagonal) {
  // A plus sign of arms s/4 thick, turned 45 degrees for the diagonal cross.
  double h = s / 2, t = s / 8;
  // The twelve corners run round the origin. For s = 16 the arms reach 8 pixels out and are 4
  // thick, since h = 8 and t = 2.
  QPolygonF plus({{-t, -h}, {t, -h}, {t, -t}, {h, -t}, {h, t}, {t, t}, {t, h}, {-t, h}, {-t, t}, {-h, t}, {-h, -t}, {-t, -t}});
  QTransform tr;
  // QTransform applies the step added last first: the plus turns about the origin and only then
  // moves to c. Swapping the two calls would swing it around the screen's corner.
  tr.translate(c.x(), c.y());
  if (diagonal) tr.rotate(45);
  return tr.map(plus);
}

}  // namespace

// Negative sizes are pixels, others are fifteenths of a pixel: -3 gives 3 and 30 gives 2. The cast
// comes before the minus so that the smallest int does not overflow.
double PixelsOf(int v) { return v < 0 ? -static_cast<double>(v) : v / 15.0; }

// Leaves its own pen and brush set on the painter when it draws a built-in shape, so callers must
// not count on earlier ones. A size of 0 draws nothing, not even the outline.
void DrawMarker(QPainter& painter, const QPointF& at, const MarkerParams& m) {
  double s = PixelsOf(m.Size);
  if (s <= 0) return;
  if (m.Symbol) {
    // Symbols draw around the origin, so the painter is moved to the point and put back
    // afterwards. SymbolRotate is in radians and Qt turns in degrees: pi / 2 becomes 90.
    painter.save();
    painter.translate(at);
    if (m.SymbolRotate != 0) painter.rotate(m.SymbolRotate * 180 / std::numbers::pi);
    m.Symbol->Draw(painter, s, ToQColor(m.Color));
    painter.restore();
    return;
  }
  painter.setPen(MakePen(m.OutlineColor, m.OutlineWidth, XpsSolid));
  painter.setBrush(m.Pattern == XbsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(m.Color), ToBrushStyle(m.Pattern)));
  double h = s / 2;
  switch (m.Style) {
    case XgisMarkerStyleCircle: painter.drawEllipse(at, h, h); break;
    case XgisMarkerStyleCross: painter.drawPolygon(StarOf(at, s, false)); break;
    case XgisMarkerStyleDiagCross: painter.drawPolygon(StarOf(at, s, true)); break;
    case XgisMarkerStyleDiamond:
      painter.drawPolygon(QPolygonF({{at.x(), at.y() - h}, {at.x() + h, at.y()}, {at.x(), at.y() + h}, {at.x() - h, at.y()}}));
      break;
    case XgisMarkerStyleTriangleUp:
      painter.drawPolygon(QPolygonF({{at.x(), at.y() - h}, {at.x() + h, at.y() + h}, {at.x() - h, at.y() + h}}));
      break;
    case XgisMarkerStyleTriangleDown:
      painter.drawPolygon(QPolygonF({{at.x() - h, at.y() - h}, {at.x() + h, at.y() - h}, {at.x(), at.y() + h}}));
      break;
    case XgisMarkerStyleTriangleLeft:
      painter.drawPolygon(QPolygonF({{at.x() - h, at.y()}, {at.x() + h, at.y() - h}, {at.x() + h, at.y() + h}}));
      break;
    case XgisMarkerStyleTriangleRight:
      painter.drawPolygon(QPolygonF({{at.x() + h, at.y()}, {at.x() - h, at.y() + h}, {at.x() - h, at.y() - h}}));
      break;
    // Squares and unknown styles both end here.
    default: painter.drawRect(QRectF(at.x() - h, at.y() - h, s, s)); break;
  }
}

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::Render(QPainter& painter, const LayerList& layers, const ViewTransform& view) {
  RenderIn(painter, layers, view, view.VisibleExtent());
}

// Screen y grows downwards and latitude upwards, so the top left corner gives the smallest X and
// the largest Y. The narrowed extent culls shapes only; pictures are still tested against the
// whole view.
void Renderer::Render(QPainter& painter, const LayerList& layers, const ViewTransform& view, const QRectF& area) {
  Point a = view.ScreenToMap(area.topLeft()), b = view.ScreenToMap(area.bottomRight());
  RenderIn(painter, layers, view, MapKit::Extent::Of(a.X, b.Y, b.X, a.Y));
}

void Renderer::RenderIn(QPainter& painter, const LayerList& layers, const ViewTransform& view, const MapKit::Extent& visible) {
  // A stopped drawing leaves its queue behind, with pointers into parameters that may have gone
  // since. It is emptied here before anything reads it.
  labels_.clear();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const auto& layer : layers.All()) {
    if (Stopped()) break;
    if (!layer->IsVisibleAt(view.Zoom())) {
      // Hidden frames give their scaled copy back; an animation rescales one frame a tick.
      if (auto* image = dynamic_cast<const ImageLayer*>(layer.get())) image->CachedScaledCopy() = {};
      continue;
    }
    // Despite its name, Transparency 100 is opaque and 40 gives an opacity of 0.4. At 0 the layer
    // is skipped altogether, so its labels are not queued either.
    layerOpacity_ = std::clamp(layer->Params().Transparency, 0, 100) / 100.0;
    if (layerOpacity_ <= 0) continue;
    if (auto* vector = dynamic_cast<const VectorLayer*>(layer.get())) {
      DrawVectorLayer(painter, *vector, view, visible);
    } else if (auto* image = dynamic_cast<const ImageLayer*>(layer.get())) {
      DrawImageLayer(painter, *image, view);
    }
  }
  // Labels wait until the last layer is done, so no later layer can cover them. A stopped drawing
  // skips them.
  if (!Stopped()) DrawLabels(painter);
  painter.restore();
}

// Collects the shapes that may be seen, then draws them in one of two ways: straight to the
// painter at full opacity, else through buffer_. With the buffer, overlapping shapes of one layer
// do not show through each other, as the opacity is applied once to the finished layer.
void Renderer::DrawVectorLayer(QPainter& painter, const VectorLayer& layer, const ViewTransform& view,
                               const MapKit::Extent& visible) {
  if (layer.ShapeCount() == 0) return;
  // The visible extent is widened by 64 / zoom, 0.64 at zoom 100, so that a marker centred just
  // outside the view still shows its edge.
  MapKit::Extent reach = Reach(visible, view.Zoom());
  std::vector<const Shape*> drawn;
  for (const auto& shape : layer.Shapes())
    if (!shape->IsEmpty() && shape->Extent().Intersects(reach)) drawn.push_back(shape.get());
  const auto drawAll = [&](QPainter& target) {
    // The target may be a fresh painter, or one whose pen another layer changed, so the first
    // polygon must set its own.
    lastParams_ = nullptr;
    std::size_t seen = 0;
    for (const Shape* shape : drawn) {
      // The stop flag is looked at once in 256 shapes, which keeps the check cheap and the wait
      // after a stop short.
      if (++seen % 256 == 0 && Stopped()) break;
      DrawShape(target, *shape, view);
    }
    // Parameter sets can be freed and another made at the same address, so the pointer is not kept
    // past the loop.
    lastParams_ = nullptr;
  };
  if (layerOpacity_ >= 1) {
    drawAll(painter);
    return;
  }
  // Drawn with transparency: into the layer buffer first, then laid on at the layer's
  // opacity. Only the part of the buffer the shapes reach is cleared and laid on: storm
  // layers (areas, perimeters) mostly cover a small part of the view, and clearing and
  // blending the whole view for each cost more than drawing their shapes (and, in a fresh
  // buffer, a page fault for every 4 KB).
  QRectF reached;
  // Projecting here costs nothing extra: the points stay cached in the shape, and DrawShape picks
  // them up again.
  for (const Shape* shape : drawn) reached |= ReachOnScreen(*shape, Project(*shape, view));
  const QRect whole(QPoint(0, 0), view.Size());
  // The area is cut to the view before it is rounded to whole pixels, as far-off coordinates may
  // not fit an int. Rounding goes outwards, so it is cut once more; scanLine is then called for
  // rows inside the buffer only.
  const QRect bounds = (reached & QRectF(whole)).toAlignedRect() & whole;
  if (buffer_.size() != view.Size()) buffer_ = MappedPicture(view.Size());
  for (int y = bounds.top(); y <= bounds.bottom(); ++y)
    std::fill_n(reinterpret_cast<quint32*>(buffer_.scanLine(y)) + bounds.left(), bounds.width(), 0u);
  // The clearing above writes one 32-bit zero per pixel, so the buffer must keep four bytes a
  // pixel.
  QPainter layerPainter(&buffer_);
  layerPainter.setRenderHints(painter.renderHints());
  drawAll(layerPainter);
  layerPainter.end();
  // Checked only after drawing, because drawAll also queues the labels, and a label can reach into
  // the view when its shape does not.
  if (bounds.isEmpty()) return;
  painter.save();
  painter.setOpacity(layerOpacity_);
  painter.drawImage(bounds.topLeft(), buffer_, bounds);
  painter.restore();
}

// The reference points into the shape's own cache and holds until the shape is projected again for
// another view or after a change.
const std::vector<QPolygonF>& Renderer::Project(const Shape& shape, const ViewTransform& view) {
  auto& cache = shape.CachedProjection();
  // Both marks must match: the stamp tells a changed view, the version changed points.
  // Shape::Changed raises the version even while the shape is locked, so edits under a lock are
  // drawn too.
  if (cache.stamp != view.Stamp() || cache.version != shape.Version()) {
    cache.parts.clear();
    for (const auto& part : shape.Parts()) {
      QPolygonF poly;
      poly.reserve(static_cast<qsizetype>(part.size()));
      for (const auto& p : part) poly.append(view.MapToScreen(p));
      cache.parts.push_back(std::move(poly));
    }
    cache.stamp = view.Stamp();
    cache.version = shape.Version();
  }
  return cache.parts;
}

QRectF Renderer::ReachOnScreen(const Shape& shape, const std::vector<QPolygonF>& parts) {
  // Generous: a marker's symbol may reach past its square and turn, lines have casings and
  // round caps; a pixel more for antialiasing.
  const DrawParams& params = shape.EffectiveParams();
  // A marker of size 150 is 10 pixels wide; with a one-pixel outline its margin is 2 + 2 * 10 + 1
  // + 4 = 27. Too small a margin would leave old pixels in the buffer uncleared and cut the
  // drawing off.
  double margin = 2;
  switch (shape.ShapeType()) {
    case XgisShapeTypePoint:
    case XgisShapeTypeMultiPoint:
      margin += 2 * PixelsOf(params.Marker.Size) + PixelsOf(params.Marker.OutlineWidth) + 4;
      break;
    case XgisShapeTypeArc: margin += PixelsOf(params.Line.Width) + 2 * PixelsOf(params.Line.OutlineWidth); break;
    case XgisShapeTypePolygon: margin += PixelsOf(params.Area.OutlineWidth); break;
    default: break;
  }
  // Each part is grown before it is joined, because a single point has a rectangle without size,
  // which QRectF leaves out of a union.
  QRectF box;
  for (const auto& part : parts) box |= part.boundingRect().adjusted(-margin, -margin, margin, margin);
  return box;
}

// Draws one shape from its projected parts and then queues its label. lastParams_ lets a run of
// polygons with the same parameter set skip setting pen and brush, so a branch that sets others
// must reset it to null.
void Renderer::DrawShape(QPainter& painter, const Shape& shape, const ViewTransform& view) {
  const std::vector<QPolygonF>& parts = Project(shape, view);
  const DrawParams& params = shape.EffectiveParams();
  // Shapes drawn with the layer's own set share one pen and brush.
  bool sameAsLast = &params == lastParams_;
  lastParams_ = &params;
  switch (shape.ShapeType()) {
    case XgisShapeTypePoint:
    case XgisShapeTypeMultiPoint:
      lastParams_ = nullptr;  // markers set their own pens
      // A ready sprite is tried first; where that returns false the marker is drawn in full.
      for (const auto& part : parts)
        for (const auto& p : part)
          if (!sprites_.Draw(painter, p, params.Marker)) DrawMarker(painter, p, params.Marker);
      break;
    case XgisShapeTypeArc: {
      lastParams_ = nullptr;  // the casing and the line need two pens
      const auto& line = params.Line;
      painter.setBrush(Qt::NoBrush);
      double w = PixelsOf(line.Width);
      double casing = PixelsOf(line.OutlineWidth);
      // The casing is a wider line underneath: 2 pixels with an outline of 1 gives a 4-pixel pen.
      // All parts get their casing before any gets its line, so that no casing covers the line of
      // another part.
      if (casing > 0 && w > 0) {
        QPen pen(ToQColor(line.OutlineColor), w + 2 * casing, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        for (const auto& part : parts) painter.drawPolyline(part);
      }
      QPen pen = MakePen(line.Color, line.Width, line.Style);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      for (const auto& part : parts) painter.drawPolyline(part);
      break;
    }
    case XgisShapeTypePolygon: {
      const auto& area = params.Area;
      if (!sameAsLast) {
        painter.setPen(MakePen(area.OutlineColor, area.OutlineWidth, area.OutlineStyle));
        painter.setBrush(area.Pattern == XbsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(area.Color), ToBrushStyle(area.Pattern)));
      }
      // Several parts go into one path, since only then does the odd-even rule cut the inner rings
      // out as holes. A single ring needs no path.
      if (parts.size() == 1) {
        painter.drawPolygon(parts.front(), Qt::OddEvenFill);
      } else {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& part : parts) path.addPolygon(part), path.closeSubpath();
        painter.drawPath(path);
      }
      break;
    }
    default: break;
  }
  if (params.Labels.Visible) QueueLabel(shape, params, parts, view);
}

// Works out where the label goes and stores it for DrawLabels; nothing is painted yet. The opacity
// is stored with it, because layerOpacity_ belongs to another layer by the time labels are drawn.
void Renderer::QueueLabel(const Shape& shape, const DrawParams& params, const std::vector<QPolygonF>& parts,
                          const ViewTransform& view) {
  const auto& lp = params.Labels;
  std::string text = shape.LabelText();
  if (text.empty() || parts.empty() || parts.front().isEmpty()) return;
  PendingLabel label;
  label.text = QString::fromStdString(text);
  // Only the address is kept, so the shape's or layer's parameters must stay alive and in place
  // until DrawLabels has run.
  label.params = &lp;
  label.opacity = layerOpacity_;
  const auto& first = parts.front();
  switch (shape.ShapeType()) {
    case XgisShapeTypeArc: {
      // The middle segment carries the label; following labels turn with it, kept upright.
      int i = std::max<int>(1, static_cast<int>(first.size() / 2));
      // With a single point there is no segment, and index i would lie past the end.
      if (first.size() < 2) {
        label.anchor = first.front();
        break;
      }
      // Four points give i = 2, the segment between the second and third; two points give i = 1,
      // the only segment.
      QPointF a = first[i - 1], b = first[i];
      label.anchor = (a + b) / 2;
      double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi;
      // Half a turn keeps the text from standing on its head: 170 degrees becomes -10, and -120
      // becomes 60.
      if (angle > 90) angle -= 180;
      if (angle < -90) angle += 180;
      label.angle = angle;
      label.follow = lp.Alignment == XgisLabelAlignmentFollow;
      break;
    }
    case XgisShapeTypePolygon:
      // The point is found in map coordinates, so the label keeps its place on the shape while the
      // map is moved.
      label.anchor = view.MapToScreen(shape.PointOnShape());
      break;
    default:
      label.anchor = first.front();
      // The gap runs from the marker's centre to the text: size 150 is 10 pixels, so 10 / 2 + 2 =
      // 7. Without a marker the text sits right at the point.
      label.gap = PixelsOf(params.Marker.Size) / 2 + (params.Marker.Size != 0 ? 2 : 0);
      break;
  }
  labels_.push_back(std::move(label));
}

// Everything that changes the look of the font is part of the key. Fonts are held by pointer and
// never dropped here, so the reference stays valid and DrawLabels can compare fonts by address.
Renderer::CachedFont& Renderer::FontFor(const FontParams& f) {
  std::string key = f.Name + "|" + std::to_string(f.Size) + (f.Bold ? "b" : "") + (f.Italic ? "i" : "") + (f.Underline ? "u" : "");
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return *it->second;
  QFont font = NamedFont(QString::fromStdString(f.Name), 0, f.Bold);
  // Points at 96 dots per inch, the same on the screen and in pictures.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * 96.0 / 72.0))));
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  auto cached = std::unique_ptr<CachedFont>(new CachedFont{font, QFontMetricsF(font), {}});
  return *fonts_.emplace(key, std::move(cached)).first->second;
}

// The result lives in the font's hash and is good only until the next call for that font, which
// may insert or clear.
const Renderer::LaidOutText& Renderer::LayOut(CachedFont& font, const QString& text) {
  auto it = font.texts.constFind(text);
  if (it != font.texts.constEnd()) return *it;
  // Labels come and go with the feeds; a long evening must not grow the cache without end.
  if (font.texts.size() >= 20000) font.texts.clear();
  // Windows line ends are turned into one mark first, or each would count as two breaks:
  // "a\r\nb\nc" gives three lines.
  QStringList lines;
  if (text.contains('\r') || text.contains('\n'))
    lines = QString(text).replace("\r\n", "\r").replace('\n', '\r').split('\r');
  else
    lines.append(text);
  LaidOutText laid;
  for (const auto& line : lines) {
    QStaticText st(line);
    // Plain text stops Qt from reading tags in a label as formatting.
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), font.font);
    laid.lines.push_back(st);
    laid.widths.push_back(font.metrics.horizontalAdvance(line));
    laid.width = std::max(laid.width, laid.widths.back());
  }
  return *font.texts.insert(text, std::move(laid));
}

// Paints the queued labels in the order their shapes were drawn, so later ones lie on top. Each
// gets a text box placed by its anchor, then an optional background, then its lines one by one.
void Renderer::DrawLabels(QPainter& painter) {
  const CachedFont* currentFont = nullptr;
  // No label has this opacity, so the first one is sure to set its own.
  double currentOpacity = -1;
  for (const auto& label : labels_) {
    const auto& lp = *label.params;
    auto& font = FontFor(lp.Font);
    const LaidOutText& laid = LayOut(font, label.text);
    const int count = static_cast<int>(laid.lines.size());
    double lineHeight = font.metrics.height();
    double width = laid.width;
    double height = lineHeight * count;
    QPointF a = label.anchor;
    double g = label.gap;
    QRectF box(0, 0, width, height);
    // A following label is placed around the origin, because the painter is moved to the anchor
    // and turned before drawing.
    if (label.follow) {
      box.moveCenter(QPointF(0, 0));
    } else {
      // With the anchor at (100, 50), a gap of 7 and a text of 40 by 12, UpRight puts the bottom
      // left corner at (107, 43), so the box covers 107 to 147 across and 31 to 43 down.
      switch (lp.Position) {
        case XgisLabelPositionUpLeft: box.moveBottomRight(a + QPointF(-g, -g)); break;
        case XgisLabelPositionUpCenter: box.moveCenter(QPointF(a.x(), a.y() - g - height / 2)); break;
        case XgisLabelPositionUpRight: box.moveBottomLeft(a + QPointF(g, -g)); break;
        case XgisLabelPositionMiddleLeft: box.moveCenter(QPointF(a.x() - g - width / 2, a.y())); break;
        case XgisLabelPositionMiddleRight: box.moveCenter(QPointF(a.x() + g + width / 2, a.y())); break;
        case XgisLabelPositionDownLeft: box.moveTopRight(a + QPointF(-g, g)); break;
        case XgisLabelPositionDownCenter: box.moveCenter(QPointF(a.x(), a.y() + g + height / 2)); break;
        case XgisLabelPositionDownRight: box.moveTopLeft(a + QPointF(g, g)); break;
        default: box.moveCenter(a); break;
      }
    }
    // Opacity and font are set before the save below, so the restore does not undo them and the
    // remembered values stay true.
    if (label.opacity != currentOpacity) painter.setOpacity(currentOpacity = label.opacity);
    if (&font != currentFont) painter.setFont((currentFont = &font)->font);
    if (label.follow) {
      painter.save();
      painter.translate(a);
      painter.rotate(label.angle);
    }
    if (lp.Pattern != XbsClear) {
      painter.setPen(MakePen(lp.OutlineColor, lp.OutlineWidth, XpsSolid));
      painter.setBrush(QBrush(ToQColor(lp.Color), ToBrushStyle(lp.Pattern)));
      painter.drawRect(box.adjusted(-2, -1, 2, 1));
    }
    QColor text = ToQColor(lp.FontColor), shadow = ToQColor(lp.Color);
    int align = label.follow ? XgisLabelAlignmentCenter : lp.Alignment;
    for (int i = 0; i < count; ++i) {
      double x = box.left();
      if (align != XgisLabelAlignmentLeftJustify) {
        double lw = laid.widths[static_cast<std::size_t>(i)];
        if (align == XgisLabelAlignmentCenter || align == XgisLabelAlignmentFollow) x += (width - lw) / 2;
        if (align == XgisLabelAlignmentRightJustify) x += width - lw;
      }
      QPointF top(x, box.top() + i * lineHeight);
      const QStaticText& line = laid.lines[static_cast<std::size_t>(i)];
      if (lp.Pattern == XbsClear && shadow != text) {
        // Without a box, a one-pixel shadow in the label colour keeps the text readable.
        painter.setPen(shadow);
        painter.drawStaticText(top + QPointF(1, 1), line);
      }
      // Set again for each line, since the shadow of this line may have changed the pen.
      painter.setPen(text);
      painter.drawStaticText(top, line);
    }
    if (label.follow) painter.restore();
  }
  painter.setOpacity(1);
  labels_.clear();
}

// Draws from a copy scaled to the current zoom while that copy is small enough, which makes
// panning a plain blit; beyond that, only the visible part is scaled, anew on each drawing.
void Renderer::DrawImageLayer(QPainter& painter, const ImageLayer& layer, const ViewTransform& view) {
  MapKit::Extent e = layer.Extent();
  if (e.IsEmpty() || !e.Intersects(view.VisibleExtent())) return;
  const QImage& picture = layer.Picture();
  if (picture.isNull()) return;
  // Latitude grows upwards, so the top edge on the screen is YMax.
  QPointF topLeft = view.MapToScreen({e.XMin, e.YMax});
  QPointF bottomRight = view.MapToScreen({e.XMax, e.YMin});
  QRectF target(topLeft, bottomRight);
  QRectF viewport(QPointF(0, 0), QSizeF(view.Size()));
  painter.save();
  painter.setOpacity(layerOpacity_);
  auto& copy = layer.CachedScaledCopy();
  // Counted in 64 bits, as a deep zoom soon passes what an int can hold.
  qint64 pixels = static_cast<qint64>(std::ceil(target.width())) * static_cast<qint64>(std::ceil(target.height()));
  // A view of 800 by 600 allows 1048576 pixels, the lower bound; 1920 by 1080 allows 4147200.
  if (pixels > 0 && pixels <= MaxScaledPixels(view.Size())) {
    if (copy.zoom != view.Zoom() || copy.version != layer.PictureVersion() || copy.image.isNull()) {
      QSize size(std::max(1, static_cast<int>(std::lround(target.width()))), std::max(1, static_cast<int>(std::lround(target.height()))));
      // Shrinking is smoothed so that fine detail is averaged; enlarging keeps the picture's
      // pixels as sharp blocks.
      bool shrinking = size.width() < picture.width();
      copy.image = picture.scaled(size, Qt::IgnoreAspectRatio, shrinking ? Qt::SmoothTransformation : Qt::FastTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      copy.zoom = view.Zoom();
      copy.version = layer.PictureVersion();
    }
    // Whole pixel positions keep the copy from being resampled and blurred.
    painter.drawImage(QPointF(std::round(target.left()), std::round(target.top())), copy.image);
  } else {
    // The copy is of no use at this zoom, so its memory is given back.
    copy = {};
    // Zoomed in far: scale only the part in view.
    QRectF shown = target.intersected(viewport);
    if (!shown.isEmpty()) {
      // A picture 1000 wide shown 20000 wide has sx = 0.05; a view 800 wide that starts 5000
      // pixels in reads 40 columns from column 250. The division is safe from zero, as a target
      // without width has no visible part.
      double sx = picture.width() / target.width(), sy = picture.height() / target.height();
      QRectF source((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy, shown.width() * sx, shown.height() * sy);
      painter.drawImage(shown, picture, source);
    }
  }
  painter.restore();
}

}  // namespace MapKit
