// Frame cost of the map canvas against the same drawing done with bare QPainter calls, and
// the cost of locating a shape under the mouse beside a bare bounding-box loop. A full
// drawing at an unchanged view (BM_MapKitFrame) is set beside a bare drawing that keeps what
// the canvas keeps between frames (the projected polygons, the scaled picture, symbol
// pictures and label layouts). A change (data, zoom, size) or a settling drag is drawn on a
// worker, which makes those afresh while the last frame stands in: the time until its frame
// is ready is set beside a bare drawing that makes them afresh too. What the window thread
// spends meanwhile (the paint that shows the last frame standing in and copies the shown
// layers for the worker, then taking the finished frame and the paint that shows it) and
// the repaints while panning or hovering (the widget's own paint, which keeps its frame)
// have no like bare drawing: their slowest single step is judged by the 16 ms of a frame.
// Run through scripts/bench (release build); the last lines put each figure beside its
// baseline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "Color.h"
#include "ImageLayer.h"
#include "Symbol.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

constexpr int kPolygons = 5000, kVertices = 12, kSymbols = 3000;
const Extent kArea = Extent::Of(-125, 24, -66, 50);

class Triangle : public Symbol {
 public:
  void Draw(QPainter& p, double s, const QColor& c) const override {
    p.setPen(Qt::black);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{0, -s / 2}, {s / 2, s / 2}, {-s / 2, s / 2}}));
  }
  std::string Name() const override { return "triangle"; }
};

struct Scene {
  std::vector<std::vector<Point>> polygons;
  std::vector<Point> symbols;
  std::vector<std::string> labels;
  QImage picture;
  std::unique_ptr<Viewer> viewer;

  Scene() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(kArea.XMin, kArea.XMax), y(kArea.YMin, kArea.YMax), r(0.05, 0.4);
    for (int i = 0; i < kPolygons; ++i) {
      Point c{x(rng), y(rng)};
      double radius = r(rng);
      std::vector<Point> ring;
      for (int k = 0; k < kVertices; ++k) {
        double a = 2 * M_PI * k / kVertices;
        ring.push_back({c.X + radius * std::cos(a), c.Y + radius * (0.6 + 0.4 * std::sin(3 * a)) * std::sin(a)});
      }
      polygons.push_back(ring);
    }
    for (int i = 0; i < kSymbols; ++i) {
      symbols.push_back({x(rng), y(rng)});
      labels.push_back(std::to_string(40 + i % 60));
    }
    picture = QImage(1024, 768, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(200, 150, 600, 400, QColor(0, 180, 0));

    viewer = std::make_unique<Viewer>();
    viewer->resize(1920, 1080);
    auto image = std::make_shared<ImageLayer>();
    image->SetName("Image1");
    image->SetPicture(picture);
    image->SetExtent(kArea);
    image->Params().Pixel.TransparentZones = {"$FFFFFF,$EEEEEE"};
    viewer->Add(image);
    auto areas = std::make_shared<VectorLayer>();
    areas->SetName("areas");
    areas->Params().Area.Color = Rgb(255, 120, 0);
    areas->Params().Area.OutlineColor = 0;
    areas->Params().Area.OutlineWidth = -1;
    for (const auto& ring : polygons) {
      auto s = areas->CreateShape(XgisShapeTypePolygon);
      s->Lock(1);
      for (const auto& p : ring) s->AddPoint(p);
      s->Unlock();
    }
    viewer->Add(areas);
    auto points = std::make_shared<VectorLayer>();
    points->SetName("points");
    points->Params().Marker.Symbol = std::make_shared<Triangle>();
    points->Params().Marker.Size = -12;
    points->Params().Marker.Color = Rgb(0, 0, 200);
    points->Params().Labels.FontColor = 0;
    points->Params().Labels.Color = 0;
    points->Params().Labels.Font.Size = 7;
    points->Params().Labels.Position = XgisLabelPositionMiddleRight;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      auto s = points->CreateShape(XgisShapeTypePoint);
      s->AddPoint(symbols[i]);
      s->Params().Labels.Value = labels[i];
    }
    viewer->Add(points);
    viewer->SetVisibleExtent(kArea);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_MapKitFrame(benchmark::State& state) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&frame);
    scene.viewer->Render(painter);
  }
}
BENCHMARK(BM_MapKitFrame)->Unit(benchmark::kMillisecond);

// The widget's paint into a picture the size of the screen, as a repaint of the window does.
void Paint(Viewer& viewer, QImage& frame) { viewer.render(&frame, QPoint(), QRegion(), QWidget::RenderFlags()); }

// A drag: the centre moves by whole pixels, back and forth, repainting after each step.
void BM_MapKitRepaintPanning(benchmark::State& state) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Point c = scene.viewer->Center();
  double zoom = scene.viewer->Zoom();
  Paint(*scene.viewer, frame);
  int step = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    int dx = 3 * (step % 20 < 10 ? step % 10 : 10 - step % 10), dy = (step % 7) - 3;
    ++step;
    steps.Time([&] {
      scene.viewer->SetCenter({c.X - dx / zoom, c.Y + dy / zoom});
      Paint(*scene.viewer, frame);
    });
  }
  scene.viewer->SetCenter(c);
  scene.viewer->Settle();
}
BENCHMARK(BM_MapKitRepaintPanning)->UseManualTime()->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A drag of 17 pixels right and 5 down (or back) has just stopped; the moved frame is on the
// screen and the settle timer would fire now.
void DragAndStop(Viewer& viewer, QImage& frame, Point start, int step) {
  int sign = step % 2 ? -1 : 1;
  viewer.SetCenter({start.X - sign * 17 / viewer.Zoom(), start.Y + sign * 5 / viewer.Zoom()});
  Paint(viewer, frame);
}

// The worker draws while the window thread is free; then, in the event loop, its frame
// arrives and is taken, and the paint shows it. Returns the window thread's seconds for that,
// or a negative number when the frame did not arrive.
double ArrivalOnWindowThread(Viewer& viewer, QImage& frame) {
  QThreadPool::globalInstance()->waitForDone();
  const auto begin = Clock::now();
  QCoreApplication::processEvents();
  Paint(viewer, frame);
  return viewer.Settling() ? -1 : Seconds(Clock::now() - begin);
}

// What the window thread spends on the settled frame: starting the worker (the layers'
// digest and copy), then, in the event loop, taking the finished frame when it arrives, and
// the paint that shows it. The time the worker draws, the window thread is free.
void BM_MapKitSettleWindowThread(benchmark::State& state) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Point start = scene.viewer->Center();
  Paint(*scene.viewer, frame);
  int step = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    DragAndStop(*scene.viewer, frame, start, step++);
    if (!scene.viewer->Settling()) {
      state.SkipWithError("the drag did not move the frame");
      break;
    }
    const auto begin = Clock::now();
    scene.viewer->SettleInBackground();
    const double busy = Seconds(Clock::now() - begin);
    const double arrival = ArrivalOnWindowThread(*scene.viewer, frame);
    if (arrival < 0) {
      state.SkipWithError("the settled frame did not arrive");
      break;
    }
    steps.Add(busy + arrival);
  }
  scene.viewer->SetCenter(start);
  scene.viewer->Settle();
}
BENCHMARK(BM_MapKitSettleWindowThread)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the drag's end to the settled frame ready: the copy, the worker's whole drawing and
// the take.
void BM_MapKitSettleOnWorker(benchmark::State& state) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Point start = scene.viewer->Center();
  Paint(*scene.viewer, frame);
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DragAndStop(*scene.viewer, frame, start, step++);
    state.ResumeTiming();
    scene.viewer->SettleInBackground();
    scene.viewer->WaitForBackgroundFrame();
  }
  scene.viewer->SetCenter(start);
  scene.viewer->Settle();
}
BENCHMARK(BM_MapKitSettleOnWorker)->Unit(benchmark::kMillisecond);

// The first step of a drag after the view settled: the second frame, given back when the view
// settled, is made again (BM_MapKitRepaintPanning is a step with it kept).
void BM_MapKitFirstPanStepAfterSettle(benchmark::State& state) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Point start = scene.viewer->Center();
  Paint(*scene.viewer, frame);
  int step = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    scene.viewer->Settle();
    Paint(*scene.viewer, frame);
    steps.Time([&] { DragAndStop(*scene.viewer, frame, start, step++); });
  }
  scene.viewer->SetCenter(start);
  scene.viewer->Settle();
}
BENCHMARK(BM_MapKitFirstPanStepAfterSettle)->UseManualTime()->Unit(benchmark::kMillisecond);

// A wheel step in or out about the view's centre, by turns, shown by the next paint.
void ZoomStep(Viewer& viewer, int step) { viewer.SetZoom(viewer.Zoom() * (step % 2 ? 1 / 1.2 : 1.2)); }

// A change of what is shown: the polygons' fill colour, by turns.
void RestyleAreas(Viewer& viewer, int step) {
  viewer.GetVector("areas")->Params().Area.Color = step % 2 ? Rgb(255, 120, 0) : Rgb(240, 90, 20);
}

// What the window thread spends on a change: the change itself, the paint that shows the last
// frame standing in and starts the worker (the layers' digest and copy, a scaled copy of the last
// frame), then, in the event loop, taking the worker's frame and the paint that shows it. The time
// the worker draws, the window thread is free.
void ChangeOnWindowThread(benchmark::State& state, void (*change)(Viewer&, int)) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Paint(*scene.viewer, frame);
  int step = 0;
  NBRBench::Steps steps(state);
  for (auto _ : state) {
    const auto begin = Clock::now();
    change(*scene.viewer, step++);
    Paint(*scene.viewer, frame);
    const double busy = Seconds(Clock::now() - begin);
    if (!scene.viewer->LastPaintStoodIn()) {
      state.SkipWithError("the change was drawn on the window thread");
      break;
    }
    const double arrival = ArrivalOnWindowThread(*scene.viewer, frame);
    if (arrival < 0) {
      state.SkipWithError("the worker's frame did not arrive");
      break;
    }
    steps.Add(busy + arrival);
  }
  if (step % 2) change(*scene.viewer, step);
  scene.viewer->Settle();
}

// From the change to the worker's frame ready: the paint that starts it, the worker's whole
// drawing and the take.
void ChangeOnWorker(benchmark::State& state, void (*change)(Viewer&, int)) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Paint(*scene.viewer, frame);
  int step = 0;
  for (auto _ : state) {
    change(*scene.viewer, step++);
    Paint(*scene.viewer, frame);
    scene.viewer->WaitForBackgroundFrame();
  }
  if (step % 2) change(*scene.viewer, step);
  scene.viewer->Settle();
}

void BM_MapKitZoomWindowThread(benchmark::State& state) { ChangeOnWindowThread(state, ZoomStep); }
BENCHMARK(BM_MapKitZoomWindowThread)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_MapKitZoomOnWorker(benchmark::State& state) { ChangeOnWorker(state, ZoomStep); }
BENCHMARK(BM_MapKitZoomOnWorker)->Unit(benchmark::kMillisecond);
void BM_MapKitChangeWindowThread(benchmark::State& state) { ChangeOnWindowThread(state, RestyleAreas); }
BENCHMARK(BM_MapKitChangeWindowThread)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_MapKitChangeOnWorker(benchmark::State& state) { ChangeOnWorker(state, RestyleAreas); }
BENCHMARK(BM_MapKitChangeOnWorker)->Unit(benchmark::kMillisecond);

// The mouse moves over the map and the window repaints; nothing drawn changes.
void BM_MapKitRepaintHover(benchmark::State& state) {
  auto& scene = TheScene();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  Paint(*scene.viewer, frame);
  NBRBench::Steps steps(state);
  for (auto _ : state) steps.Time([&] { Paint(*scene.viewer, frame); });
}
BENCHMARK(BM_MapKitRepaintHover)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same picture drawn straight with QPainter, keeping what the canvas keeps: the polygons
// projected to the screen, the picture with its transparent zone scaled to the view, each
// symbol drawn once into a small picture per quarter-pixel offset and copied to its places,
// and each distinct label text laid out once.
class BareFrame {
 public:
  explicit BareFrame(const Scene& scene) : scene_(scene) {
    zoned_ = scene.picture.convertToFormat(QImage::Format_ARGB32);
    for (int yy = 0; yy < zoned_.height(); ++yy) {
      auto* line = reinterpret_cast<QRgb*>(zoned_.scanLine(yy));
      for (int xx = 0; xx < zoned_.width(); ++xx)
        if (qRed(line[xx]) >= 0xEE && qGreen(line[xx]) >= 0xEE && qBlue(line[xx]) >= 0xEE) line[xx] = 0;
    }
    font_.setPixelSize(9);
  }

  // What is kept is made again, as a worker's drawing makes it with fonts of its own and
  // copies of the shapes; the scaled picture only when the zoom changed.
  void Forget(bool newZoom) {
    polygons_.clear();
    if (newZoom) scaled_ = QImage();
    for (auto& row : sprites_)
      for (QImage& sprite : row) sprite = QImage();
    texts_.clear();
  }

  void Draw(QImage& frame, const ViewTransform& view) {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(frame.rect(), Qt::white);
    const QRectF target(view.MapToScreen({kArea.XMin, kArea.YMax}), view.MapToScreen({kArea.XMax, kArea.YMin}));
    if (scaled_.isNull())
      scaled_ = zoned_.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    painter.drawImage(QPointF(std::round(target.left()), std::round(target.top())), scaled_);
    if (polygons_.empty())
      for (const auto& ring : scene_.polygons) {
        QPolygonF poly;
        for (const auto& p : ring) poly.append(view.MapToScreen(p));
        polygons_.push_back(std::move(poly));
      }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 120, 0));
    for (const QPolygonF& poly : polygons_) painter.drawPolygon(poly);
    for (const auto& p : scene_.symbols) {
      const QPointF at = view.MapToScreen(p);
      const long long qx = std::llround(at.x() * 4), qy = std::llround(at.y() * 4);
      QImage& sprite = sprites_[qx & 3][qy & 3];
      if (sprite.isNull()) sprite = Sprite((qx & 3) / 4.0, (qy & 3) / 4.0);
      painter.drawImage(QPoint(static_cast<int>((qx >> 2) - kHalf), static_cast<int>((qy >> 2) - kHalf)), sprite);
    }
    painter.setFont(font_);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font_);
    for (std::size_t i = 0; i < scene_.symbols.size(); ++i) {
      const QPointF a = view.MapToScreen(scene_.symbols[i]);
      const QString text = QString::fromStdString(scene_.labels[i]);
      auto laid = texts_.find(text);
      if (laid == texts_.end()) {
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font_);
        laid = texts_.insert(text, prepared);
      }
      painter.drawStaticText(QPointF(a.x() + 8, a.y() - metrics.height() / 2), *laid);
    }
  }

 private:
  static constexpr int kSymbolSize = 12, kHalf = kSymbolSize + 4;

  QImage Sprite(double dx, double dy) const {
    QImage sprite(2 * kHalf, 2 * kHalf, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kHalf + dx, kHalf + dy);
    Triangle().Draw(p, kSymbolSize, QColor(0, 0, 200));
    return sprite;
  }

  const Scene& scene_;
  QImage zoned_;
  QFont font_{"Arial"};
  std::vector<QPolygonF> polygons_;
  QImage scaled_;
  QImage sprites_[4][4];
  QHash<QString, QStaticText> texts_;
};

// A frame at an unchanged view, as the canvas draws one: what was kept from the frame before is used.
void BM_BarePainterFrame(benchmark::State& state) {
  auto& scene = TheScene();
  BareFrame bare(scene);
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  bare.Draw(frame, scene.viewer->View());
  for (auto _ : state) bare.Draw(frame, scene.viewer->View());
}
BENCHMARK(BM_BarePainterFrame)->Unit(benchmark::kMillisecond);

// A frame as the worker draws it: the projection, symbol pictures and label layouts made
// afresh, and after a zoom the scaled picture too.
void BareFrameAfresh(benchmark::State& state, bool newZoom) {
  auto& scene = TheScene();
  BareFrame bare(scene);
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  bare.Draw(frame, scene.viewer->View());
  for (auto _ : state) {
    bare.Forget(newZoom);
    bare.Draw(frame, scene.viewer->View());
  }
}
void BM_BarePainterFrameAfresh(benchmark::State& state) { BareFrameAfresh(state, false); }
BENCHMARK(BM_BarePainterFrameAfresh)->Unit(benchmark::kMillisecond);
void BM_BarePainterFrameAfreshNewZoom(benchmark::State& state) { BareFrameAfresh(state, true); }
BENCHMARK(BM_BarePainterFrameAfreshNewZoom)->Unit(benchmark::kMillisecond);

// Storm overlays as the client draws them over a map: fourteen layers drawn with
// transparency (outlooks, watches, warnings, perimeters), each a few areas; one reaches over
// most of the view, the rest over small parts of it, as on the demo map. Each frame is drawn
// by a fresh viewer, as the window's first paint is.
struct OverlayLayer {
  int transparency;
  std::vector<std::vector<Point>> areas;
};

std::vector<OverlayLayer> Overlays() {
  std::vector<OverlayLayer> layers;
  std::mt19937 rng(11);
  const double w = kArea.XMax - kArea.XMin, h = kArea.YMax - kArea.YMin;
  for (int i = 0; i < 14; ++i) {
    // The first two layers' areas reach over most of the view, the others' over a
    // twentieth of it at most.
    const double reach = i < 2 ? 0.3 : 0.02 + 0.02 * (i % 3);
    std::uniform_real_distribution<double> cx(kArea.XMin + w * reach, kArea.XMax - w * reach),
        cy(kArea.YMin + h * reach, kArea.YMax - h * reach);
    OverlayLayer layer{40 + 5 * (i % 5), {}};
    for (int k = 0; k < 2 + i % 4; ++k) {
      const Point c{cx(rng), cy(rng)};
      std::vector<Point> ring;
      for (int v = 0; v < 24; ++v) {
        const double a = 2 * M_PI * v / 24, r = (0.6 + 0.4 * std::sin(5 * a)) * reach;
        ring.push_back({c.X + r * w * std::cos(a), c.Y + r * h * std::sin(a)});
      }
      layer.areas.push_back(ring);
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

void BM_MapKitOverlayFrame(benchmark::State& state) {
  const std::vector<OverlayLayer> overlays = Overlays();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Viewer viewer;
    viewer.resize(1920, 1080);
    for (std::size_t i = 0; i < overlays.size(); ++i) {
      auto layer = std::make_shared<VectorLayer>();
      layer->SetName("overlay" + std::to_string(i));
      layer->Params().Transparency = static_cast<std::int16_t>(overlays[i].transparency);
      layer->Params().Area.Color = Rgb(255, 40 + 15 * static_cast<int>(i), 0);
      layer->Params().Area.OutlineColor = 0;
      layer->Params().Area.OutlineWidth = -2;
      for (const auto& ring : overlays[i].areas) {
        auto s = layer->CreateShape(XgisShapeTypePolygon);
        s->Lock(1);
        for (const auto& p : ring) s->AddPoint(p);
        s->Unlock();
      }
      viewer.Add(layer);
    }
    viewer.SetVisibleExtent(kArea);
    QPainter painter(&frame);
    viewer.Render(painter);
  }
}
BENCHMARK(BM_MapKitOverlayFrame)->Unit(benchmark::kMillisecond);

// The same areas drawn the plain way a layer's transparency is done with QPainter: each
// layer's areas into a transparent picture of the part of the view they reach, laid on at the
// layer's opacity.
void BM_BarePainterOverlayFrame(benchmark::State& state) {
  const std::vector<OverlayLayer> overlays = Overlays();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  ViewTransform view;
  view.SetSize(QSize(1920, 1080));
  view.FitExtent(kArea);
  for (auto _ : state) {
    QPainter painter(&frame);
    painter.fillRect(frame.rect(), Qt::white);
    for (std::size_t i = 0; i < overlays.size(); ++i) {
      std::vector<QPolygonF> polygons;
      QRectF reach;
      for (const auto& ring : overlays[i].areas) {
        QPolygonF poly;
        for (const auto& p : ring) poly.append(view.MapToScreen(p));
        reach |= poly.boundingRect();
        polygons.push_back(std::move(poly));
      }
      const QRect part = reach.adjusted(-2, -2, 2, 2).toAlignedRect() & frame.rect();
      if (part.isEmpty()) continue;
      QImage layer(part.size(), QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      QPainter onLayer(&layer);
      onLayer.setRenderHint(QPainter::Antialiasing);
      onLayer.translate(-part.topLeft());
      onLayer.setPen(QPen(Qt::black, 2));
      onLayer.setBrush(QColor(255, 40 + 15 * static_cast<int>(i), 0));
      for (const auto& poly : polygons) onLayer.drawPolygon(poly);
      onLayer.end();
      painter.setOpacity(overlays[i].transparency / 100.0);
      painter.drawImage(part.topLeft(), layer);
    }
  }
}
BENCHMARK(BM_BarePainterOverlayFrame)->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State& state) {
  auto& scene = TheScene();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> x(kArea.XMin, kArea.XMax), y(kArea.YMin, kArea.YMax);
  double precision = 5 / scene.viewer->Zoom();
  for (auto _ : state) benchmark::DoNotOptimize(scene.viewer->Locate({x(rng), y(rng)}, precision));
}
BENCHMARK(BM_Locate)->Unit(benchmark::kMicrosecond);

// The least a search can do without an index: every polygon's box against the point.
void BM_BareBoxLoop(benchmark::State& state) {
  auto& scene = TheScene();
  std::vector<Extent> boxes;
  for (const auto& ring : scene.polygons) {
    Extent box = Extent::Of(ring.front().X, ring.front().Y, ring.front().X, ring.front().Y);
    for (const auto& p : ring) {
      box.XMin = std::min(box.XMin, p.X), box.XMax = std::max(box.XMax, p.X);
      box.YMin = std::min(box.YMin, p.Y), box.YMax = std::max(box.YMax, p.Y);
    }
    boxes.push_back(box);
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> x(kArea.XMin, kArea.XMax), y(kArea.YMin, kArea.YMax);
  const double precision = 5 / scene.viewer->Zoom();
  for (auto _ : state) {
    const Point p{x(rng), y(rng)};
    int found = -1;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].XMin - precision <= p.X && p.X <= boxes[i].XMax + precision && boxes[i].YMin - precision <= p.Y &&
          p.Y <= boxes[i].YMax + precision)
        found = static_cast<int>(i);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BareBoxLoop)->Unit(benchmark::kMicrosecond);

constexpr const char* kBareKept =
    "the same picture with bare QPainter calls, keeping the projection, the scaled picture, symbol pictures and label "
    "layouts";
constexpr const char* kBareAfresh =
    "the same picture with bare QPainter calls, making the projection, symbol pictures and label layouts afresh";
constexpr const char* kBareAfreshNewZoom =
    "the same picture with bare QPainter calls, making the projection, the scaled picture, symbol pictures and label "
    "layouts afresh";
const bool kCompared =
    NBRBench::Compare("1920x1080 frame at an unchanged view, 5,000 polygons, 3,000 symbols with labels",
                      "BM_MapKitFrame", "BM_BarePainterFrame", kBareKept) &&
    NBRBench::Compare("settled frame after a drag: ready from the worker", "BM_MapKitSettleOnWorker",
                      "BM_BarePainterFrameAfresh", kBareAfresh) &&
    NBRBench::Compare("zoom step: ready from the worker", "BM_MapKitZoomOnWorker", "BM_BarePainterFrameAfreshNewZoom",
                      kBareAfreshNewZoom) &&
    NBRBench::Compare("change of a layer's style: ready from the worker", "BM_MapKitChangeOnWorker",
                      "BM_BarePainterFrameAfresh", kBareAfresh) &&
    NBRBench::Goal("repaint while panning (a drag by whole pixels)", "BM_MapKitRepaintPanning", 16) &&
    NBRBench::Goal("first step of a drag after the view settled", "BM_MapKitFirstPanStepAfterSettle", 16) &&
    NBRBench::Goal("settled frame after a drag: the window thread's part", "BM_MapKitSettleWindowThread", 16) &&
    NBRBench::Goal("zoom step: the window thread's part", "BM_MapKitZoomWindowThread", 16) &&
    NBRBench::Goal("change of a layer's style: the window thread's part", "BM_MapKitChangeWindowThread", 16) &&
    NBRBench::Goal("repaint while hovering (nothing changed)", "BM_MapKitRepaintHover", 16) &&
    NBRBench::Compare("1920x1080 frame, 14 storm overlays drawn with transparency, by a fresh viewer",
                      "BM_MapKitOverlayFrame", "BM_BarePainterOverlayFrame",
                      "the same areas, each layer into a picture of the part it reaches laid on at its opacity, bare QPainter calls") &&
    NBRBench::Compare("Locate among 5,000 polygons", "BM_Locate", "BM_BareBoxLoop",
                      "a bare bounding-box loop over the same polygons");

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return NBRBench::Run(argc, argv);
}
