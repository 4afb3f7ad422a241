/*
 * Turns a shape into bytes in one pass over its parts, appending to a single buffer. Each geometry
 * opens with a byte-order mark and a type number, then a count, then its members. Counts go out
 * before the members they cover, so both must leave out the same short parts.
 */
#include "ShapeWkb.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace MapKit {

namespace {

class Wkb {
 public:
  // False for a shape type that has no geometry.
  bool Of(const Shape& s) {
    enum : std::uint32_t { kPoint = 1, kLineString = 2, kPolygon = 3, kMultiPoint = 4, kMultiLineString = 5 };
    switch (s.ShapeType()) {
      case XgisShapeTypePoint:
      case XgisShapeTypeMultiPoint: {
        if (s.ShapeType() == XgisShapeTypePoint && s.PointCount() == 1) {
          Header(kPoint);
          // The first part may be empty while a later one holds the only point; PointOnShape finds
          // it then.
          Add(s.Parts().front().empty() ? s.PointOnShape() : s.Parts().front().front());
          return true;
        }
        // A point shape without points also comes here and gives a multipoint of 0.
        Header(kMultiPoint);
        Add(static_cast<std::uint32_t>(s.PointCount()));
        for (const auto& part : s.Parts())
          for (const auto& p : part) {
            Header(kPoint);
            Add(p);
          }
        return true;
      }
      case XgisShapeTypeArc: {
        Header(kMultiLineString);
        // Must use the same minimum as the skip below, or a reader would expect more lines than
        // follow.
        Add(Count(s, 2));
        for (const auto& part : s.Parts()) {
          if (part.size() < 2) continue;
          Header(kLineString);
          Add(static_cast<std::uint32_t>(part.size()));
          for (const auto& p : part) Add(p);
        }
        return true;
      }
      case XgisShapeTypePolygon: {
        Header(kPolygon);
        Add(Count(s, 3));
        for (const auto& part : s.Parts()) {
          if (part.size() < 3) continue;
          const bool closed = part.front().X == part.back().X && part.front().Y == part.back().Y;
          // An open ring of 3 points is written as 4, the first repeated; a closed one of 4 stays
          // 4. Rings carry no header of their own.
          Add(static_cast<std::uint32_t>(part.size() + (closed ? 0 : 1)));
          for (const auto& p : part) Add(p);
          if (!closed) Add(part.front());
        }
        return true;
      }
      default: return false;
    }
  }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  static std::uint32_t Count(const Shape& s, std::size_t shortest) {
    return static_cast<std::uint32_t>(
        std::count_if(s.Parts().begin(), s.Parts().end(), [&](const auto& part) { return part.size() >= shortest; }));
  }
  void Header(std::uint32_t type) {
    bytes_.push_back(1);  // little-endian
    Add(type);
  }
  template <typename T>
  void Raw(T value) {
    unsigned char b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    bytes_.insert(bytes_.end(), b, b + sizeof value);
  }
  void Add(std::uint32_t value) { Raw(value); }
  void Add(const Point& p) {
    Raw(p.X);
    Raw(p.Y);
  }
  std::vector<unsigned char> bytes_;
};

}  // namespace

std::optional<std::vector<unsigned char>> ShapeWkb(const Shape& shape) {
  Wkb wkb;
  // Of fails before it appends anything.
  if (!wkb.Of(shape)) return std::nullopt;
  return wkb.Bytes();
}

}  // namespace MapKit
