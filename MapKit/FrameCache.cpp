#include "FrameCache.h"

#include <sys/mman.h>

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ImageLayer.h"
#include "LayerList.h"
#include "Renderer.h"
#include "Symbol.h"
#include "VectorLayer.h"
#include "ViewTransform.h"

namespace MapKit {

namespace {

// A 64-bit digest of the values fed to it, a word at a time (runs over every shape each paint).
class Digest {
 public:
  void Add(std::uint64_t v) {
    h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 29;
  }
  void Add(int v) { Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
  void Add(bool v) { Add(static_cast<std::uint64_t>(v ? 1 : 2)); }
  void Add(double v) { Add(std::bit_cast<std::uint64_t>(v)); }
  void Add(const void* p) { Add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
  void Add(const std::string& s) {
    Add(static_cast<std::uint64_t>(s.size()));
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      Add(word);
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, s.data() + i, s.size() - i);
    Add(rest);
  }
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 0xCBF29CE484222325ull;
};

void AddParams(Digest& d, const DrawParams& p) {
  const auto& m = p.Marker;
  d.Add(m.Style), d.Add(m.Size), d.Add(m.Color), d.Add(m.OutlineColor), d.Add(m.OutlineWidth), d.Add(m.Pattern);
  d.Add(static_cast<const void*>(m.Symbol.get())), d.Add(m.SymbolRotate);
  if (m.Symbol) d.Add(m.Symbol->Name());
  const auto& l = p.Line;
  d.Add(l.Style), d.Add(l.Width), d.Add(l.Color), d.Add(l.OutlineColor), d.Add(l.OutlineWidth);
  const auto& a = p.Area;
  d.Add(a.Color), d.Add(a.Pattern), d.Add(a.OutlineColor), d.Add(a.OutlineStyle), d.Add(a.OutlineWidth);
  const auto& t = p.Labels;
  d.Add(t.Value), d.Add(t.Field), d.Add(t.Color), d.Add(t.FontColor);
  d.Add(t.Font.Name), d.Add(t.Font.Size), d.Add(t.Font.Bold), d.Add(t.Font.Italic), d.Add(t.Font.Underline);
  d.Add(t.Pattern), d.Add(t.OutlineColor), d.Add(t.OutlineWidth), d.Add(t.Position), d.Add(t.Alignment);
  d.Add(t.Width), d.Add(t.Height), d.Add(t.Visible);
  d.Add(static_cast<std::uint64_t>(p.Pixel.TransparentZones.size()));
  for (const auto& zone : p.Pixel.TransparentZones) d.Add(zone);
  d.Add(p.Transparency), d.Add(p.MinZoom), d.Add(p.MaxZoom);
}

// A frame's picture is a block of megabytes, made and let go with every drawing. Taken from
// the C library, each one freed moved the library's line for mapping blocks up past it, so
// that later pictures were cut from the heap and the pages they left between live blocks
// stayed resident after they went. A picture is a mapping of its own instead, and the
// library's line, the whole process's, is left alone. A fresh mapping costs a fault for every
// page it is drawn on and its unmapping a flush on every core (tens of milliseconds a window
// on a busy machine), so the last few blocks given back wait for the next picture of their
// size; one given back beyond them goes back to the system whole.
class PictureBlocks {
 public:
  static PictureBlocks& Shared() {
    static auto* blocks = new PictureBlocks;  // never destroyed: pictures may go after exit starts
    return *blocks;
  }
  void* Take(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      for (auto kept = kept_.begin(); kept != kept_.end(); ++kept)
        if (kept->bytes == bytes) {
          void* block = kept->block;
          kept_.erase(kept);
          return block;
        }
    }
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
  }
  void Give(void* block, std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      kept_.push_back({block, bytes});
      if (kept_.size() <= kKeptBlocks) return;
      block = kept_.front().block, bytes = kept_.front().bytes;
      kept_.erase(kept_.begin());
    }
    munmap(block, bytes);
  }

 private:
  // A window's next frame and the layer buffer of its drawing, and one more: enough for the
  // next window or drawing of a size, and not growing with use.
  static constexpr std::size_t kKeptBlocks = 3;
  struct Block {
    void* block;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Block> kept_;  // oldest first
};

}  // namespace

QImage MappedPicture(QSize size) {
  constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
  const std::size_t bytesPerLine = static_cast<std::size_t>(std::max(size.width(), 0)) * 4;
  const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(std::max(size.height(), 0));
  if (bytes == 0) return QImage(size, kFormat);
  void* block = PictureBlocks::Shared().Take(bytes);
  if (!block) return QImage(size, kFormat);
  struct Mapping {
    void* block;
    std::size_t bytes;
  };
  return QImage(
      static_cast<uchar*>(block), size.width(), size.height(), static_cast<qsizetype>(bytesPerLine), kFormat,
      [](void* info) {
        const auto* mapping = static_cast<Mapping*>(info);
        PictureBlocks::Shared().Give(mapping->block, mapping->bytes);
        delete mapping;
      },
      new Mapping{block, bytes});
}

FrameCache::FrameCache(std::function<void()> arrived) : arrived_(std::move(arrived)) {}

std::uint64_t DigestOf(const DrawParams& params) {
  Digest d;
  AddParams(d, params);
  return d.Value();
}

namespace {

// What a vector layer's shapes draw beyond the layer's own parameters: the parameters of the
// shapes that have their own, and the label texts. Worked out again only when the shapes'
// looks or the layer's parameters changed (a digest over every shape of a large layer would
// cost each paint milliseconds).
std::uint64_t ShapesDigestOf(const VectorLayer& layer) {
  Digest layerParams;
  AddParams(layerParams, layer.Params());
  VectorLayer::ShapesDigest& kept = layer.CachedShapesDigest();
  if (kept.set && kept.looks == layer.Looks() && kept.params == layerParams.Value()) return kept.value;
  Digest d;
  const DrawParams& own = layer.Params();
  const DrawParams* last = &own;
  for (const auto& shape : layer.Shapes()) {
    const DrawParams& params = shape->EffectiveParams();
    // Shapes drawn alike share one set: each run of them is worked out once.
    if (&params == last) d.Add(true);
    else AddParams(d, params);
    last = &params;
    if (params.Labels.Visible) d.Add(shape->LabelText());
  }
  kept = {layer.Looks(), layerParams.Value(), d.Value(), true};
  return kept.value;
}

// Whole device pixels within a hair: a drag moves the centre by whole pixels, up to rounding.
bool WholePixels(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

std::uint64_t ContentStamp(const LayerList& layers, double zoom, const QColor& background) {
  Digest d;
  d.Add(static_cast<std::uint64_t>(background.rgba()));
  for (const auto& layer : layers.All()) {
    // The address alone can be a new layer's after the old one went.
    d.Add(static_cast<const void*>(layer.get())), d.Add(layer->Serial());
    bool shown = layer->IsVisibleAt(zoom);
    d.Add(shown);
    if (!shown) continue;
    AddParams(d, layer->Params());
    if (auto* vector = dynamic_cast<const VectorLayer*>(layer.get())) {
      d.Add(vector->Version());
      d.Add(vector->ShapeCount());
      d.Add(ShapesDigestOf(*vector));
    } else if (auto* image = dynamic_cast<const ImageLayer*>(layer.get())) {
      MapKit::Extent e = image->Extent();
      d.Add(e.XMin), d.Add(e.YMin), d.Add(e.XMax), d.Add(e.YMax);
      d.Add(image->PictureVersion());
    }
  }
  return d.Value();
}

void DrawWholeFrame(QImage& frame, const LayerList& layers, const ViewTransform& view, const QColor& background,
                    Renderer& renderer, double devicePixelRatio) {
  QSize pixels = view.Size() * devicePixelRatio;
  if (frame.size() != pixels) frame = MappedPicture(pixels);
  frame.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&frame);
  painter.fillRect(QRect(QPoint(0, 0), view.Size()), background);
  renderer.Render(painter, layers, view);
}

BackgroundFrame::Key FrameCache::KeyOf(const LayerList& layers, const ViewTransform& view, const QColor& background,
                                       double devicePixelRatio) const {
  return {ContentStamp(layers, view.Zoom(), background), generation_, view.Zoom(), view.Center(),
          view.Size() * devicePixelRatio, devicePixelRatio};
}

bool FrameCache::SameButCentre(const Key& now) const {
  return kept_ && drawn_.content == now.content && drawn_.generation == now.generation && drawn_.zoom == now.zoom &&
         drawn_.pixels == now.pixels && drawn_.ratio == now.ratio;
}

bool FrameCache::ScrollOffset(const Key& now, int& x, int& y) const {
  // Where the old centre lands now, in device pixels.
  double dx = (drawn_.center.X - now.center.X) * now.zoom * now.ratio;
  double dy = (now.center.Y - drawn_.center.Y) * now.zoom * now.ratio;
  if (!WholePixels(dx) || !WholePixels(dy)) return false;
  x = static_cast<int>(std::lround(dx)), y = static_cast<int>(std::lround(dy));
  return std::abs(x) < now.pixels.width() && std::abs(y) < now.pixels.height();
}

bool FrameCache::StandInDue(const LayerList& layers, const ViewTransform& view, const QColor& background,
                            double devicePixelRatio) const {
  if (!kept_) return false;
  Key now = KeyOf(layers, view, background, devicePixelRatio);
  int x, y;
  return !SameButCentre(now) || !ScrollOffset(now, x, y);
}

bool FrameCache::Pending(const LayerList& layers, const ViewTransform& view, const QColor& background,
                         double devicePixelRatio) const {
  return kept_ && (moved_ || !(drawn_ == KeyOf(layers, view, background, devicePixelRatio)));
}

void FrameCache::Paint(QPainter& painter, const LayerList& layers, const ViewTransform& view, const QColor& background,
                       Renderer& renderer, double devicePixelRatio) {
  Key now = KeyOf(layers, view, background, devicePixelRatio);
  TakeBackground();  // a frame finished on the worker whose arrival the event loop has not seen yet
  scrolled_ = stoodIn_ = false;
  int x = 0, y = 0;
  if (SameButCentre(now) && ScrollOffset(now, x, y)) {
    if (x != 0 || y != 0) Scroll(layers, view, background, renderer, now, x, y);
  } else if (!kept_ || drawHere_ || !Start(layers, view, background, now)) {
    DrawWhole(layers, view, background, renderer, now);
  } else {
    PaintStandIn(painter, view, background);
    stoodIn_ = true;
    return;
  }
  painter.drawImage(QPoint(0, 0), frame_);
  ReleaseWhenSettled(now, renderer);
}

void FrameCache::ReleaseWhenSettled(const Key& now, Renderer& renderer) {
  // The view shows a whole drawing and none is in flight: until the next drag the second
  // frame and the renderer's layer buffer are two more full-window pictures held for nothing.
  if (moved_ || !(drawn_ == now) || background_.Started()) return;
  spare_ = QImage();
  renderer.ReleaseBuffer();
}

void FrameCache::PaintStandIn(QPainter& painter, const ViewTransform& view, const QColor& background) const {
  // The kept picture's top left corner and size, in the present view's pixels.
  const double w = drawn_.pixels.width() / drawn_.ratio, h = drawn_.pixels.height() / drawn_.ratio;
  const double scale = view.Zoom() / drawn_.zoom;
  const QPointF corner = view.MapToScreen({drawn_.center.X - w / 2 / drawn_.zoom, drawn_.center.Y + h / 2 / drawn_.zoom});
  const QRectF target(corner, QSizeF(w * scale, h * scale));
  painter.fillRect(QRect(QPoint(0, 0), view.Size()), background);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, frame_);
  painter.restore();
}

void FrameCache::DrawWhole(const LayerList& layers, const ViewTransform& view, const QColor& background,
                           Renderer& renderer, const Key& now) {
  DrawWholeFrame(frame_, layers, view, background, renderer, now.ratio);
  keptSerial_ = ++serial_;
  drawn_ = now;
  kept_ = true;
  moved_ = drawHere_ = false;
}

bool FrameCache::Request(const LayerList& layers, const ViewTransform& view, const QColor& background,
                         double devicePixelRatio) {
  return Start(layers, view, background, KeyOf(layers, view, background, devicePixelRatio));
}

bool FrameCache::Start(const LayerList& layers, const ViewTransform& view, const QColor& background, const Key& now) {
  if (!kept_ || !(moved_ || !(drawn_ == now))) return true;
  if (background_.Busy()) {
    // One drawing at a time: one for a zoom or size gone by stops early, and the arrival of
    // the one in flight starts the present one.
    background_.Supersede(now);
    return true;
  }
  try {
    if (background_.Start(layers, view, background, now, arrived_)) startedSerial_ = ++serial_;
    return true;
  } catch (const std::exception&) {
    // Copying a layer failed (a picture's malformed zones): the window thread draws it, as a
    // full drawing would fail or not on its own.
    drawHere_ = true;
    return false;
  }
}

bool FrameCache::TakeBackground() {
  std::optional<BackgroundFrame::Drawn> drawn = background_.Take();
  // Stopped for a newer request, or older than the kept picture (drawn here meanwhile).
  if (!drawn || drawn->stopped || startedSerial_ < keptSerial_) return false;
  if (drawn->image.isNull()) {
    drawHere_ = true;
    return true;
  }
  // Kept even when the layers changed while it was drawn: it is newer than the kept picture,
  // and the next paint stands it in while the present layers are drawn (so that changes
  // faster than a drawing, an animation's frames, still show at the worker's pace).
  frame_ = std::move(drawn->image);
  drawn_ = drawn->key;
  keptSerial_ = startedSerial_;
  kept_ = true;
  moved_ = false;
  return true;
}

void FrameCache::Scroll(const LayerList& layers, const ViewTransform& view, const QColor& background,
                        Renderer& renderer, const Key& now, int x, int y) {
  const double ratio = now.ratio;
  QRect whole(QPoint(0, 0), frame_.size());
  if (spare_.size() != frame_.size()) spare_ = MappedPicture(frame_.size());
  spare_.setDevicePixelRatio(1);
  frame_.setDevicePixelRatio(1);  // copied pixel for pixel
  {
    QPainter copy(&spare_);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(QPoint(x, y), frame_);
  }
  std::swap(frame_, spare_);
  frame_.setDevicePixelRatio(ratio);
  // The strips the old picture does not cover, in the view's own pixels.
  QRegion uncovered = QRegion(whole) - QRegion(whole.translated(x, y));
  QPainter painter(&frame_);
  for (const QRect& strip : uncovered) {
    QRectF area(strip.x() / ratio, strip.y() / ratio, strip.width() / ratio, strip.height() / ratio);
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, background);
    renderer.Render(painter, layers, view, area);
    painter.restore();
  }
  drawn_.center = now.center;
  moved_ = scrolled_ = true;
}

}  // namespace MapKit
