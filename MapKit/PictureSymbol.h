#pragma once
// A symbol that shows a picture file, scaled to the marker size with its shape kept.
#include <QImage>
#include <string>

#include "Symbol.h"

namespace MapKit {

class PictureSymbol : public Symbol {
 public:
  PictureSymbol(std::string path, QImage image) : path_(std::move(path)), image_(std::move(image)) {}
  void Draw(QPainter& painter, double sizePx, const QColor& color) const override;
  std::string Name() const override { return path_; }

 private:
  std::string path_;
  QImage image_;
};

}  // namespace MapKit
