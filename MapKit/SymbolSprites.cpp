/*
 * Keeps a cache of rendered marker symbols and blits them. Draw first turns down painters that
 * would alter a sprite, then splits the position into whole pixels and a quarter-pixel remainder.
 * The remainder goes into the key, so one symbol may have up to 16 sprites. A missing sprite is
 * rendered and counted in bytes_, and Clear empties the map and the count together.
 */
#include "SymbolSprites.h"

#include <QPainter>
#include <bit>
#include <cmath>
#include <numbers>

#include "Color.h"
#include "DrawParams.h"
#include "Symbol.h"

namespace MapKit {

namespace {

// Enough for a map's worth of distinct symbols; past it the sprites are drawn afresh.
constexpr std::size_t kMaxBytes = 32u << 20;

std::size_t Mix(std::size_t h, std::uint64_t v) { return (h ^ v) * 0x100000001B3ull + (h >> 29); }

// The painter draws in whole device pixels at one-to-one scale, with plain blending.
bool TakesSprites(const QPainter& painter) {
  const QTransform& t = painter.worldTransform();
  if (t.type() > QTransform::TxTranslate) return false;
  if (t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
  if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  return painter.device() && painter.device()->devicePixelRatioF() == 1;
}

}  // namespace

std::size_t SymbolSprites::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<const void*>()(k.symbol);
  h = Mix(h, k.size);
  h = Mix(h, k.rotation);
  h = Mix(h, k.color);
  return Mix(h, static_cast<std::uint64_t>(k.quarterX * 4 + k.quarterY));
}

void SymbolSprites::Clear() {
  sprites_.clear();
  bytes_ = 0;
}

bool SymbolSprites::Draw(QPainter& painter, const QPointF& at, const MarkerParams& m) {
  double s = PixelsOf(m.Size);
  if (!m.Symbol || s <= 0 || !TakesSprites(painter)) return false;
  // Such a point counts as drawn, so that the caller does not try it again; the bound also keeps
  // the integer conversions below in range.
  if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e7 || std::abs(at.y()) > 1e7) return true;
  // For x = 10.3, qx is 41: pixel 10 and quarter 1, so the centre lands at 10.25. Shift and mask
  // also agree below zero: -0.3 gives -1, which is pixel -1 and quarter 3, or -0.25.
  const auto qx = static_cast<long long>(std::llround(at.x() * 4)), qy = static_cast<long long>(std::llround(at.y() * 4));
  Key key{m.Symbol.get(), std::bit_cast<std::uint64_t>(s), std::bit_cast<std::uint64_t>(m.SymbolRotate),
          static_cast<unsigned>(m.Color), static_cast<int>(qx & 3), static_cast<int>(qy & 3)};
  auto it = sprites_.find(key);
  if (it == sprites_.end()) {
    // Room for a symbol that reaches past its square, also turned.
    int half = static_cast<int>(std::ceil(s)) + 4;
    if (half > 512) return false;
    Sprite sprite{m.Symbol, QImage(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied), half};
    sprite.image.fill(Qt::transparent);
    QPainter p(&sprite.image);
    p.setRenderHints(painter.renderHints());
    p.translate(half + key.quarterX / 4.0, half + key.quarterY / 4.0);
    if (m.SymbolRotate != 0) p.rotate(m.SymbolRotate * 180 / std::numbers::pi);
    m.Symbol->Draw(p, s, ToQColor(m.Color));
    p.end();
    std::size_t bytes = static_cast<std::size_t>(sprite.image.sizeInBytes());
    // Clearing comes before the new sprite is counted and stored, or it would be dropped too.
    if (bytes_ + bytes > kMaxBytes) Clear();
    bytes_ += bytes;
    it = sprites_.emplace(key, std::move(sprite)).first;
  }
  const Sprite& sprite = it->second;
  painter.drawImage(QPoint(static_cast<int>((qx >> 2) - sprite.half), static_cast<int>((qy >> 2) - sprite.half)), sprite.image);
  return true;
}

}  // namespace MapKit
