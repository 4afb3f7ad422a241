#pragma once
// Symbols drawn once into small pictures and then copied to each place they stand: a map
// with thousands of station symbols draws each distinct symbol (size, colour, rotation) once.
// Positions keep a quarter of a pixel, so a sprite lands where the drawing itself would.
#include <QImage>
#include <QPointF>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

class QPainter;

namespace MapKit {

struct MarkerParams;
class Symbol;

class SymbolSprites {
 public:
  // Draws the marker's symbol centred at the point. False when the painter cannot take a
  // sprite unchanged (scaled, turned, translucent or blending otherwise), so that the caller
  // draws the symbol itself.
  bool Draw(QPainter& painter, const QPointF& at, const MarkerParams& marker);
  void Clear();

 private:
  struct Key {
    const Symbol* symbol;
    std::uint64_t size;      // bits of the size in pixels
    std::uint64_t rotation;  // bits of the rotation in radians
    unsigned color;
    int quarterX, quarterY;  // the position's fraction in quarters of a pixel
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Sprite {
    std::shared_ptr<Symbol> keep;  // holds the symbol so that its address names only it
    QImage image;
    int half = 0;  // the symbol's centre lies half pixels in from the top left, plus the fraction
  };

  std::unordered_map<Key, Sprite, KeyHash> sprites_;
  std::size_t bytes_ = 0;
};

}  // namespace MapKit
