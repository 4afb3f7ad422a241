#pragma once
// The viewer's retained frame: the layers drawn once into a picture that a hover or a plain
// repaint copies to the screen. A pan by whole pixels moves the picture and draws only the
// uncovered strips. Any other change (a zoom, a resize, a layer added, removed, hidden or
// reordered, a shape, a field or a drawing parameter, the background) needs the picture drawn
// whole, which takes tens of milliseconds on a full map: that drawing is done on a worker
// while the kept picture stands in, placed and scaled where its map points fall now, and the
// worker's picture is shown when it arrives. Once a pan settles the picture is drawn whole on
// the worker as well, so that nothing on the screen differs from a full drawing. Only the very
// first picture, with nothing to stand in for it, is drawn on the window thread.
#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>

#include "BackgroundFrame.h"
#include "Point.h"

class QPainter;

namespace MapKit {

class LayerList;
class Renderer;
class ViewTransform;

class FrameCache {
 public:
  // `arrived` runs on the worker each time a drawing of it is ready.
  explicit FrameCache(std::function<void()> arrived);

  // Paints the view at the painter's origin: the kept picture when it shows the view, moved
  // when the view moved by whole pixels, or else the stand-in while the worker draws the view
  // (drawn whole here when nothing is kept or the worker cannot have it).
  void Paint(QPainter& painter, const LayerList& layers, const ViewTransform& view, const QColor& background,
             Renderer& renderer, double devicePixelRatio);
  // The view is drawn whole again (a symbol's drawing changed behind the layers' back); the
  // kept picture, or one in flight when it arrives, stands in until then.
  void Invalidate() { ++generation_; }
  // The last Paint moved the picture; showed a stand-in.
  bool LastScrolled() const { return scrolled_; }
  bool LastStoodIn() const { return stoodIn_; }
  // A pan's second frame is held (given back once a paint shows a whole drawing of the view).
  bool HoldsSpare() const { return !spare_.isNull(); }
  // The screen does not yet show a whole drawing of the view: a moved picture or a stand-in
  // (nothing before the first Paint).
  bool Pending(const LayerList& layers, const ViewTransform& view, const QColor& background,
               double devicePixelRatio) const;
  // The next Paint shows a stand-in (a moved picture is not one).
  bool StandInDue(const LayerList& layers, const ViewTransform& view, const QColor& background,
                  double devicePixelRatio) const;

  // Starts drawing the view whole on the worker when the screen does not show it yet and no
  // drawing is in flight (one in flight for another zoom or size is stopped; when it arrives
  // the next one starts for the view then: the last request wins, none queue up). False when
  // copying the layers failed: the next Paint draws the view whole itself.
  bool Request(const LayerList& layers, const ViewTransform& view, const QColor& background,
               double devicePixelRatio);
  // Keeps the worker's picture, and says so, when it is newer than the kept one (the view or
  // the layers may have changed since: the next Paint moves it into place or stands it in as
  // it would any kept picture, and the present view is drawn next); a drawing stopped for a
  // newer request is dropped. When the worker failed the next Paint draws the view whole
  // itself (true as well).
  bool TakeBackground();
  bool BackgroundBusy() const { return background_.Busy(); }
  bool BackgroundStarted() const { return background_.Started(); }
  void WaitForBackground() const { background_.Wait(); }
  void WaitForReportedBackground() const { background_.WaitIfReported(); }

 private:
  using Key = BackgroundFrame::Key;
  Key KeyOf(const LayerList& layers, const ViewTransform& view, const QColor& background, double devicePixelRatio) const;
  // The kept picture shows `now`'s layers at its zoom and size.
  bool SameButCentre(const Key& now) const;
  // How far the kept picture moves, in whole device pixels, to show `now`; false when it
  // cannot (part pixels, or moved past its edge).
  bool ScrollOffset(const Key& now, int& x, int& y) const;
  bool Start(const LayerList& layers, const ViewTransform& view, const QColor& background, const Key& now);
  void DrawWhole(const LayerList& layers, const ViewTransform& view, const QColor& background, Renderer& renderer,
                 const Key& now);
  void Scroll(const LayerList& layers, const ViewTransform& view, const QColor& background, Renderer& renderer,
              const Key& now, int x, int y);
  void PaintStandIn(QPainter& painter, const ViewTransform& view, const QColor& background) const;
  void ReleaseWhenSettled(const Key& now, Renderer& renderer);

  std::function<void()> arrived_;
  QImage frame_, spare_;
  Key drawn_;              // what frame_ shows
  bool kept_ = false;      // frame_ holds a picture
  bool moved_ = false;     // moved by a pan and not drawn whole since
  bool drawHere_ = false;  // the worker failed: the next picture is drawn on the window thread
  bool scrolled_ = false;
  bool stoodIn_ = false;
  std::uint64_t generation_ = 0;
  // Drawings in the order they were started: a frame never replaces a newer one.
  std::uint64_t serial_ = 0, startedSerial_ = 0, keptSerial_ = 0;
  BackgroundFrame background_;
};

// A picture of the view's size (premultiplied ARGB) in a mapping of its own, never the C
// library's heap: the frames and the layer buffers the drawings make and let go again and again.
QImage MappedPicture(QSize size);

// Draws the whole view into the frame (made the view's size times the ratio when it is not).
void DrawWholeFrame(QImage& frame, const LayerList& layers, const ViewTransform& view, const QColor& background,
                    Renderer& renderer, double devicePixelRatio);

// A digest of everything the layers draw, apart from where the view stands: layer order,
// visibility at the zoom, drawing parameters, shapes (their geometry, own parameters and
// label texts) and pictures.
std::uint64_t ContentStamp(const LayerList& layers, double zoom, const QColor& background);

}  // namespace MapKit
