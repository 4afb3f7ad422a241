#pragma once
// A symbol drawn by code, on a unit square centred on the origin (x east, y south) that the
// painter scales to the marker size.
#include <QColor>
#include <functional>
#include <string>

#include "Symbol.h"

namespace MapKit {

class VectorSymbol : public Symbol {
 public:
  // The drawing gets the painter (already scaled), the size in pixels (to keep line widths
  // in pixels) and the marker colour.
  using Drawing = std::function<void(QPainter&, double sizePx, const QColor&)>;
  VectorSymbol(std::string name, Drawing drawing) : name_(std::move(name)), drawing_(std::move(drawing)) {}
  void Draw(QPainter& painter, double sizePx, const QColor& color) const override;
  std::string Name() const override { return name_; }

 private:
  std::string name_;
  Drawing drawing_;
};

}  // namespace MapKit
