/*
 * Keeps a picture in two stages: the source as read or set, and the drawn picture with colour
 * zones applied. The setters only mark stages stale and raise the version; the reading and zone
 * work wait in Refresh, which Picture, PictureVersion and DrawingCopy call first.
 */
#include "ImageLayer.h"

#include <QImageReader>

#include "TransparentZones.h"

namespace MapKit {

ImageLayer::ImageLayer() = default;

void ImageLayer::SetPath(const std::string& path) {
  Layer::SetPath(path);
  sourceLoaded_ = false;
  pictureReady_ = false;
  ++version_;
}

void ImageLayer::SetPicture(const QImage& image) {
  source_ = image;
  sourceLoaded_ = true;
  pictureReady_ = false;
  loadError_.clear();
  ++version_;
}

std::shared_ptr<Layer> ImageLayer::DrawingCopy(const MapKit::Extent&) const {
  Refresh();
  auto copy = std::make_shared<ImageLayer>();
  copy->CopyLayerState(*this);
  copy->extent_ = extent_;
  // Pictures are shared until either side changes its own (QImage copies on write).
  copy->source_ = source_;
  // The copy has no path, so left unset this would make its first Refresh replace the picture with
  // a null one.
  copy->sourceLoaded_ = true;
  copy->picture_ = picture_;
  copy->zonesKey_ = zonesKey_;
  copy->pictureReady_ = true;
  copy->loadError_ = loadError_;
  // Taken along with the scaled copy, whose own version number is compared with the layer's.
  copy->version_ = version_;
  copy->scaled_ = scaled_;
  return copy;
}

QImage ImageLayer::ReadPicture(const std::string& path, std::string& error) const {
  QImageReader reader(QString::fromStdString(path));
  // Applies the orientation stored in the file's metadata.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) error = "Cannot read picture \"" + path + "\": " + reader.errorString().toStdString();
  return image;
}

void ImageLayer::Refresh() const {
  if (!sourceLoaded_) {
    loadError_.clear();
    source_ = Path().empty() ? QImage() : ReadPicture(Path(), loadError_);
    sourceLoaded_ = true;
    pictureReady_ = false;
  }
  std::string key;
  // Params() can be changed without notice to the layer, so the zone texts are compared on each
  // call; zones "a" and "b" give "a;b;".
  for (const auto& z : Params().Pixel.TransparentZones) key += z + ";";
  if (pictureReady_ && key == zonesKey_) return;
  picture_ = source_.isNull() ? QImage() : ApplyColorZones(source_, ParseColorZones(Params().Pixel.TransparentZones));
  zonesKey_ = key;
  pictureReady_ = true;
  ++version_;
}

const QImage& ImageLayer::Picture() const {
  Refresh();
  return picture_;
}

std::uint64_t ImageLayer::PictureVersion() const {
  Refresh();
  return version_;
}

}  // namespace MapKit
