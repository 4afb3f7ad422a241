#include "Viewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "Color.h"
#include "Error.h"
#include "StyleProject.h"
#include "VectorLayer.h"

namespace MapKit {

namespace {

int ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return XmbRight;
    case Qt::MiddleButton: return XmbMiddle;
    default: return XmbLeft;
  }
}

int ShiftOf(Qt::KeyboardModifiers mods) {
  int shift = 0;
  if (mods & Qt::ShiftModifier) shift |= XssShift;
  if (mods & Qt::ControlModifier) shift |= XssCtrl;
  if (mods & Qt::AltModifier) shift |= XssAlt;
  return shift;
}

// A zoom drag counts once the mouse went more than 5 pixels right of or below the press.
bool IsZoomDrag(const QPoint& from, const QPoint& to) { return to.x() - from.x() > 5 || to.y() - from.y() > 5; }

// How long the view stays still before a moved frame is drawn whole again.
constexpr int kSettleMs = 150;

}  // namespace

Viewer::Viewer(QWidget* parent)
    : QWidget(parent),
      frame_([this] { QMetaObject::invokeMethod(this, &Viewer::BackgroundFrameDone, Qt::QueuedConnection); }),
      settleTimer_(new QTimer(this)) {
  settleTimer_->setSingleShot(true);
  settleTimer_->setInterval(kSettleMs);
  connect(settleTimer_, &QTimer::timeout, this, &Viewer::SettleInBackground);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  view_.SetSize(size());
}

// The frame cache stops its worker's drawing as it goes, before the widget it would report to.
Viewer::~Viewer() = default;

ViewTransform& Viewer::V() const {
  view_.SetSize(size());
  return view_;
}

void Viewer::Add(const std::shared_ptr<Layer>& layer) {
  layers_.Add(layer);
  if (!viewSet_) {
    MapKit::Extent e = layer->Extent();
    if (!e.IsEmpty()) {
      V().FitExtent(e);
      viewSet_ = true;
    }
  }
  update();
}

void Viewer::Delete(const std::string& name) {
  layers_.Delete(name);
  update();
}

void Viewer::Open(const std::string& stylePath) {
  StyleProject project = StyleProject::Load(stylePath);
  auto opened = project.OpenLayers();
  Close();
  projectErrors_ = opened.errors;
  if (project.Background) background_ = ToQColor(*project.Background);
  for (const auto& layer : opened.layers) {
    try {
      Add(layer);
    } catch (const std::exception& e) {
      projectErrors_.push_back("Layer \"" + layer->Name() + "\": " + e.what());
    }
  }
}

void Viewer::Close() {
  projectErrors_.clear();
  layers_.Clear();
  viewSet_ = false;
  update();
}

MapKit::Extent Viewer::VisibleExtent() const { return V().VisibleExtent(); }

void Viewer::ViewChanged(bool zoomChanged) {
  viewSet_ = true;
  update();
  if (zoomChanged) emit OnZoomChange();
}

void Viewer::SetVisibleExtent(const MapKit::Extent& extent) {
  if (extent.IsEmpty()) return;  // such as an image layer whose file is not there yet
  // A line or a point has no zoom that shows it whole; the view stays as it is.
  if (extent.Width() <= 0 || extent.Height() <= 0)
    throw Error(InvalidArgument, "Cannot show an extent without width or height.");
  double before = V().Zoom();
  V().FitExtent(extent);
  ViewChanged(V().Zoom() != before);
}

void Viewer::FullExtent() {
  MapKit::Extent all = Extent();
  if (all.IsEmpty()) return;
  if (all.Width() > 0 && all.Height() > 0)
    SetVisibleExtent(all);
  else
    SetCenter(all.Center());
}

void Viewer::SetCenter(const Point& center) {
  V().SetCenter(center);
  ViewChanged(false);
}

void Viewer::SetZoom(double zoom) {
  double before = V().Zoom();
  V().SetZoom(zoom);
  ViewChanged(zoom != before);
}

Point Viewer::ScreenToMap(const QPoint& pixel) const { return V().ScreenToMap(QPointF(pixel)); }
Point Viewer::ScreenToMapF(const QPointF& pixel) const { return V().ScreenToMap(pixel); }

QPoint Viewer::MapToScreen(const Point& point) const {
  QPointF s = V().MapToScreen(point);
  return QPoint(static_cast<int>(std::lround(s.x())), static_cast<int>(std::lround(s.y())));
}

QPointF Viewer::MapToScreenF(const Point& point) const { return V().MapToScreen(point); }

void Viewer::SetBackgroundColor(int colorNumber) {
  background_ = ToQColor(colorNumber);
  update();
}

void Viewer::SetMode(int mode) {
  mode_ = mode;
  pressed_ = false;
  update();
}

std::shared_ptr<Shape> Viewer::Locate(const Point& point, double precision) const {
  const auto& all = layers_.All();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!(*it)->IsVisibleAt(V().Zoom())) continue;
    auto* vector = dynamic_cast<const VectorLayer*>(it->get());
    if (!vector) continue;
    if (auto shape = vector->Locate(point, precision)) return shape;
  }
  return nullptr;
}

void Viewer::Invalidate() {
  frame_.Invalidate();
  renderer_.ForgetSprites();
  update();
}

void Viewer::InvalidateExtent(const MapKit::Extent&) { Invalidate(); }

bool Viewer::Settling() const { return frame_.Pending(layers_, V(), background_, devicePixelRatioF()); }

void Viewer::Settle() {
  settleTimer_->stop();
  WaitForBackgroundFrame();
  if (Settling()) {
    SettleInBackground();
    WaitForBackgroundFrame();
  }
  update();
}

void Viewer::SettleInBackground() {
  settleTimer_->stop();
  // Copying a layer failed: the next paint draws the frame whole, as it would have before.
  if (!frame_.Request(layers_, V(), background_, devicePixelRatioF())) update();
}

void Viewer::WaitForBackgroundFrame() {
  bool arrived = false;
  while (frame_.BackgroundStarted()) {
    frame_.WaitForBackground();
    arrived = frame_.TakeBackground() || arrived;
    // The next drawing, as the arrival's paint would start it when the view moved on.
    if (frame_.StandInDue(layers_, V(), background_, devicePixelRatioF())) SettleInBackground();
  }
  if (arrived) update();
}

void Viewer::BackgroundFrameDone() {
  frame_.WaitForReportedBackground();
  if (frame_.TakeBackground())
    update();  // the paint moves or stands it in, and draws the present view next, when it changed meanwhile
  else if (frame_.StandInDue(layers_, V(), background_, devicePixelRatioF()))
    SettleInBackground();  // stopped for a newer request: draw the present view
  else if (frame_.Pending(layers_, V(), background_, devicePixelRatioF()) && !settleTimer_->isActive())
    SettleInBackground();
}

void Viewer::Render(QPainter& painter) {
  V().SetSize(size());
  painter.fillRect(QRect(QPoint(0, 0), size()), background_);
  renderer_.Render(painter, layers_, view_);
}

QImage Viewer::RenderImage() {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  Render(painter);
  return image;
}

void Viewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  emit OnBeforePaint(&painter);
  V().SetSize(size());
  frame_.Paint(painter, layers_, view_, background_, renderer_, devicePixelRatioF());
  // Each pan step puts the whole drawing off again.
  if (frame_.LastScrolled()) settleTimer_->start();
  if (mode_ == XgisZoom && pressed_ && IsZoomDrag(pressAt_, lastAt_)) {
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawRect(QRect(pressAt_, lastAt_).normalized());
  }
  painter.end();
  emit OnAfterPaint();
}

void Viewer::resizeEvent(QResizeEvent* event) {
  V().SetSize(size());
  QWidget::resizeEvent(event);
}

void Viewer::mousePressEvent(QMouseEvent* event) {
  QPoint at = event->position().toPoint();
  pressed_ = true;
  pressAt_ = lastAt_ = at;
  pressCenter_ = V().Center();
  emit OnMouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers()), at.x(), at.y());
}

void Viewer::mouseMoveEvent(QMouseEvent* event) {
  QPoint at = event->position().toPoint();
  if (pressed_ && mode_ == XgisDrag && (event->buttons() & Qt::LeftButton)) {
    QPoint d = at - pressAt_;
    V().SetCenter({pressCenter_.X - d.x() / V().Zoom(), pressCenter_.Y + d.y() / V().Zoom()});
    viewSet_ = true;
    update();
  }
  lastAt_ = at;
  if (pressed_ && mode_ == XgisZoom) update();
  emit OnMouseMove(ShiftOf(event->modifiers()), at.x(), at.y());
}

void Viewer::mouseReleaseEvent(QMouseEvent* event) {
  QPoint at = event->position().toPoint();
  bool wasPressed = pressed_;
  pressed_ = false;
  if (wasPressed && mode_ == XgisZoom && IsZoomDrag(pressAt_, at)) {
    QRect r = QRect(pressAt_, at).normalized();
    Point a = ScreenToMap(r.topLeft()), b = ScreenToMap(r.bottomRight());
    // A rectangle one pixel high or wide zooms by its other side.
    if (a.X == b.X) b.X = a.X + std::abs(b.Y - a.Y);
    if (a.Y == b.Y) b.Y = a.Y - std::abs(b.X - a.X);
    SetVisibleExtent(MapKit::Extent::Of(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)));
  }
  if (mode_ == XgisZoom) update();
  emit OnMouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers()), at.x(), at.y());
}

void Viewer::wheelEvent(QWheelEvent* event) {
  QPoint at = event->position().toPoint();
  emit OnMouseWheel(event->angleDelta().y(), at.x(), at.y());
  event->accept();
}

}  // namespace MapKit
