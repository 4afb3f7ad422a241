#pragma once
// The map widget: the layers, the view (centre, zoom in pixels per degree, visible extent),
// screen/map conversion, locating shapes and the three mouse modes, with the drag and the
// rectangle zoom built in. Mouse, paint and zoom events go out as signals after the
// widget's own handling.
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "FrameCache.h"
#include "LayerList.h"
#include "Renderer.h"
#include "Shape.h"
#include "ViewTransform.h"

class QTimer;

namespace MapKit {

enum ViewerMode : int { XgisSelect = 0, XgisDrag = 1, XgisZoom = 2, XgisEdit = 3 };
enum MouseButton : int { XmbLeft = 0, XmbRight = 1, XmbMiddle = 2 };
// Shift state bits of the mouse events.
enum ShiftState : int { XssShift = 1, XssCtrl = 2, XssAlt = 4 };

class Viewer : public QWidget {
  Q_OBJECT

 public:
  explicit Viewer(QWidget* parent = nullptr);
  ~Viewer() override;

  // Layers (see LayerList). The first layer with an extent added to a viewer whose view was
  // never set makes the view show that extent.
  std::shared_ptr<Layer> Get(const std::string& name) const { return layers_.Get(name); }
  std::shared_ptr<VectorLayer> GetVector(const std::string& name) const { return layers_.GetVector(name); }
  void Add(const std::shared_ptr<Layer>& layer);
  void Delete(const std::string& name);
  int Count() const { return layers_.Count(); }
  std::shared_ptr<Layer> Items(int index) const { return layers_.Items(index); }
  LayerList& Layers() { return layers_; }
  const LayerList& Layers() const { return layers_; }
  // Replaces every layer by the layers of a map style (StyleProject) and takes its
  // background. Throws Error when the style itself cannot be read; layers that fail to
  // open are left out and listed in ProjectErrors().
  void Open(const std::string& stylePath);
  const std::vector<std::string>& ProjectErrors() const { return projectErrors_; }
  // Removes every layer.
  void Close();

  // The union of the layers' extents.
  MapKit::Extent Extent() const { return layers_.Extent(); }
  MapKit::Extent VisibleExtent() const;
  // An empty extent leaves the view as it is; non-finite corners throw.
  void SetVisibleExtent(const MapKit::Extent& extent);
  void FullExtent();
  Point Center() const { return V().Center(); }
  void SetCenter(const Point& center);
  double Zoom() const { return V().Zoom(); }
  void SetZoom(double zoom);
  const ViewTransform& View() const { return V(); }

  Point ScreenToMap(const QPoint& pixel) const;
  Point ScreenToMapF(const QPointF& pixel) const;
  QPoint MapToScreen(const Point& point) const;
  QPointF MapToScreenF(const Point& point) const;

  // The colour behind the layers (a colour number).
  void SetBackgroundColor(int colorNumber);

  int Mode() const { return mode_; }
  void SetMode(int mode);

  // The nearest shape within the precision (map units) on the topmost shown vector layer
  // that has one; none when no layer has.
  std::shared_ptr<Shape> Locate(const Point& point, double precision) const;

  // Draws the view afresh; the extent form draws the whole view as well. Changes to the
  // layers show without it too: the widget keeps its drawn frame only while nothing it shows
  // has changed.
  void Invalidate();
  void InvalidateExtent(const MapKit::Extent& extent);
  void Reposition() { Invalidate(); }

  // Draws the view at the widget's size into a painter, or into a new picture, from scratch.
  void Render(QPainter& painter);
  QImage RenderImage();

  // While a pan goes on the widget moves its last frame and draws only the uncovered strips;
  // a moment after the view stops it draws the whole frame once more, on a worker thread
  // (SettleInBackground; the moved frame stands until the whole one is ready). Any other
  // change of the view or the layers is drawn on the worker as well, the last frame standing
  // in (scaled and placed where its map points fall now) until the worker's one arrives; only
  // the first frame is drawn on the window thread. Settling: the screen does not show a whole
  // drawing of the view yet; Settle draws it now (on the worker) and waits for it.
  bool Settling() const;
  void Settle();
  void SettleInBackground();
  // Waits for the drawing in flight on the worker, and for the next ones its arrival starts
  // while the view moved on (a moved frame waits for its moment), and shows the last (what
  // their arrival does in the event loop): after a paint that showed a stand-in, the screen
  // then shows what a window left alone for a moment would show.
  void WaitForBackgroundFrame();
  // The last paint showed the last frame standing in for the present view.
  bool LastPaintStoodIn() const { return frame_.LastStoodIn(); }
  // A pan's second frame or a transparent layer's buffer is held: only while the view moves.
  bool HoldsPanBuffers() const { return frame_.HoldsSpare() || renderer_.HoldsBuffer(); }

 signals:
  void OnMouseDown(int button, int shift, int x, int y);
  void OnMouseMove(int shift, int x, int y);
  void OnMouseUp(int button, int shift, int x, int y);
  void OnMouseWheel(int delta, int x, int y);
  void OnBeforePaint(QPainter* painter);
  void OnAfterPaint();
  void OnZoomChange();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void ViewChanged(bool zoomChanged);
  void BackgroundFrameDone();

  LayerList layers_;
  // The view follows the widget's size, also before the first resize event arrives.
  ViewTransform& V() const;
  mutable ViewTransform view_;
  Renderer renderer_;
  FrameCache frame_;
  QTimer* settleTimer_;
  bool viewSet_ = false;
  int mode_ = XgisSelect;
  QColor background_{Qt::white};
  std::vector<std::string> projectErrors_;
  bool pressed_ = false;
  QPoint pressAt_;
  QPoint lastAt_;
  Point pressCenter_;
};

}  // namespace MapKit
