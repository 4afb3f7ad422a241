#pragma once
// Where the map sits on the screen: the map point at the middle of the view, the zoom in
// pixels per degree and the view's size in pixels. Screen y grows downwards.
#include <QPointF>
#include <QSize>
#include <cstdint>

#include "Extent.h"
#include "Point.h"

namespace MapKit {

class ViewTransform {
 public:
  ViewTransform();

  QSize Size() const { return size_; }
  void SetSize(const QSize& size);
  Point Center() const { return center_; }
  void SetCenter(const Point& center);
  double Zoom() const { return zoom_; }
  // Zoom must be finite and above 0; other values are refused.
  void SetZoom(double zoom);

  QPointF MapToScreen(const Point& p) const {
    return {(p.X - center_.X) * zoom_ + size_.width() / 2.0, (center_.Y - p.Y) * zoom_ + size_.height() / 2.0};
  }
  Point ScreenToMap(const QPointF& s) const {
    return {center_.X + (s.x() - size_.width() / 2.0) / zoom_, center_.Y - (s.y() - size_.height() / 2.0) / zoom_};
  }

  // The map area the view shows.
  MapKit::Extent VisibleExtent() const;
  // Shows the whole extent, centred, at the largest zoom that fits the view's shape.
  void FitExtent(const MapKit::Extent& extent);

  // Map units per pixel, and the scale 1:n for a screen of 96 dots per inch.
  double MapUnitsPerPixel() const { return 1.0 / zoom_; }
  double ScaleDenominator() const;

  // Changes with every change of the view; caches of screen geometry key on it.
  std::uint64_t Stamp() const { return stamp_; }

 private:
  void Touch();
  QSize size_{640, 480};
  Point center_;
  double zoom_ = 1;
  std::uint64_t stamp_;
};

}  // namespace MapKit
