/*
 * Keeps the view's centre, zoom and size usable and marks changes with a fresh stamp. Bad input is
 * refused before anything is stored, so a throw leaves the view as it was.
 */
#include "ViewTransform.h"

#include <atomic>
#include <cmath>

#include "Error.h"

namespace MapKit {

namespace {
// Shared by all views, so two views constructed separately never hold equal stamps.
std::atomic<std::uint64_t> g_stamps{1};
}

ViewTransform::ViewTransform() : stamp_(g_stamps++) {}

void ViewTransform::Touch() { stamp_ = g_stamps++; }

void ViewTransform::SetSize(const QSize& size) {
  // Viewer sets the size on every access to its view; without this return, mere reads would change
  // the stamp.
  if (size == size_) return;
  size_ = QSize(std::max(1, size.width()), std::max(1, size.height()));
  Touch();
}

void ViewTransform::SetCenter(const Point& center) {
  if (!std::isfinite(center.X) || !std::isfinite(center.Y)) throw Error(InvalidArgument, "The centre needs finite coordinates.");
  center_ = center;
  Touch();
}

void ViewTransform::SetZoom(double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) throw Error(InvalidArgument, "The zoom must be a number above 0.");
  zoom_ = zoom;
  Touch();
}

MapKit::Extent ViewTransform::VisibleExtent() const {
  // 640 pixels at zoom 2 reach 160 map units either side of the centre.
  double hw = size_.width() / 2.0 / zoom_, hh = size_.height() / 2.0 / zoom_;
  return MapKit::Extent::Of(center_.X - hw, center_.Y - hh, center_.X + hw, center_.Y + hh);
}

void ViewTransform::FitExtent(const MapKit::Extent& extent) {
  if (extent.IsEmpty()) throw Error(InvalidArgument, "Cannot show an empty extent.");
  if (!std::isfinite(extent.XMin) || !std::isfinite(extent.XMax) || !std::isfinite(extent.YMin) ||
      !std::isfinite(extent.YMax))
    throw Error(InvalidArgument, "The extent needs finite coordinates.");
  double w = extent.Width(), h = extent.Height();
  double zx = w > 0 ? size_.width() / w : 0, zy = h > 0 ? size_.height() / h : 0;
  // A flat side gives 0 and leaves the choice to the other; a single point keeps the old zoom.
  double z = (zx > 0 && zy > 0) ? std::min(zx, zy) : std::max(zx, zy);
  center_ = extent.Center();
  if (z > 0 && std::isfinite(z)) zoom_ = z;
  Touch();
}

double ViewTransform::ScaleDenominator() const {
  // Ground metres of one pixel across at the view's latitude, over the pixel's 0.2646 mm.
  constexpr double kMetresPerDegree = 111319.49;
  // A degree of longitude shrinks with the cosine of latitude: at 60 degrees the denominator is
  // half the equator's.
  double metres = kMetresPerDegree * std::cos(center_.Y * M_PI / 180) / zoom_;
  return metres / (0.0254 / 96);
}

}  // namespace MapKit
