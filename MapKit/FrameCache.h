#pragma once
// The viewer's retained frame: the layers drawn once into a picture that a hover or a plain
// repaint copies to the screen. The picture is drawn again when what it shows changes (a
// layer added, removed, hidden or reordered; a shape, a field or a drawing parameter; the
// zoom, the size or the background). A pan by whole pixels moves the picture and draws only
// the uncovered strips; once the view settles it is drawn whole again, so that nothing on
// the screen differs from a full drawing. That drawing is the one a user would wait for
// after a drag (tens of milliseconds on a full map), so it is done on a worker while the
// moved picture stands.
#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>

#include "BackgroundFrame.h"
#include "Point.h"

namespace MapKit {

class LayerList;
class Renderer;
class ViewTransform;

class FrameCache {
 public:
  // Brings the picture up to date with the layers and the view and returns it. The picture
  // has the view's size times the device pixel ratio.
  const QImage& Frame(const LayerList& layers, const ViewTransform& view, const QColor& background,
                      Renderer& renderer, double devicePixelRatio);
  // The next frame is drawn whole, and a drawing in flight is never shown.
  void Invalidate() {
    valid_ = false;
    ++generation_;
  }
  // The picture was moved by a pan and not yet drawn whole since.
  bool Moved() const { return moved_; }
  // The last Frame moved the picture.
  bool LastScrolled() const { return scrolled_; }
  // Drops the moved picture so that the next frame is drawn whole.
  void Settle() {
    if (moved_) valid_ = moved_ = false;
  }

  // Starts drawing the moved picture whole on a worker (see BackgroundFrame); `finished` runs
  // on the worker when it is done. False when nothing moved or a drawing is in flight.
  bool SettleInBackground(const LayerList& layers, const ViewTransform& view, const QColor& background,
                          double devicePixelRatio, std::function<void()> finished);
  // Puts the worker's picture in place when it shows what the layers and the view show now,
  // and says so; a picture drawn for anything else is dropped. When the worker failed, the
  // next frame is drawn whole here instead (true as well).
  bool TakeBackground(const LayerList& layers, const ViewTransform& view, const QColor& background,
                      double devicePixelRatio);
  bool BackgroundBusy() const { return background_.Busy(); }
  void WaitForBackground() const { background_.Wait(); }

 private:
  BackgroundFrame::Key KeyOf(const LayerList& layers, const ViewTransform& view, const QColor& background,
                             double devicePixelRatio) const;
  void DrawWhole(const LayerList& layers, const ViewTransform& view, const QColor& background, Renderer& renderer);
  bool Scroll(const LayerList& layers, const ViewTransform& view, const QColor& background, Renderer& renderer);

  QImage frame_, spare_;
  bool valid_ = false;
  bool moved_ = false;
  bool scrolled_ = false;
  std::uint64_t content_ = 0;
  double zoom_ = 0;
  double ratio_ = 1;
  Point center_;
  std::uint64_t generation_ = 0;
  BackgroundFrame background_;
};

// Draws the whole view into the frame (made the view's size times the ratio when it is not).
void DrawWholeFrame(QImage& frame, const LayerList& layers, const ViewTransform& view, const QColor& background,
                    Renderer& renderer, double devicePixelRatio);

// A digest of everything the layers draw, apart from where the view stands: layer order,
// visibility at the zoom, drawing parameters, shapes (their geometry, own parameters and
// label texts) and pictures.
std::uint64_t ContentStamp(const LayerList& layers, double zoom, const QColor& background);

}  // namespace MapKit
