#pragma once
// A picture placed at a map extent, such as a downloaded weather map. The picture is read
// once and kept with its transparent zones applied; frames of an animation are several
// image layers switched on in turn.
#include <QImage>
#include <cstdint>
#include <string>

#include "Layer.h"

namespace MapKit {

class ImageLayer : public Layer {
 public:
  ImageLayer();

  void SetPath(const std::string& path) override;
  // The georeference: where the picture's edges lie on the map.
  void SetExtent(const MapKit::Extent& extent) { extent_ = extent; }
  MapKit::Extent Extent() const override { return extent_; }
  // The picture as drawn now, with the renderer's scaled copy.
  std::shared_ptr<Layer> DrawingCopy(const MapKit::Extent& reach) const override;

  // The picture as drawn (zones applied); null when the file cannot be read. Throws Error
  // for a malformed zone text.
  const QImage& Picture() const;
  // Load errors of the last Picture(), empty when none.
  const std::string& LoadError() const { return loadError_; }
  // Changes whenever the drawn picture changes.
  std::uint64_t PictureVersion() const;

  // Sets the picture directly (tests and pictures made in memory).
  void SetPicture(const QImage& image);

  // The renderer's copy of the picture scaled to one zoom, reused while only the centre
  // moves (a drag or pan then costs a plain copy to the screen).
  struct ScaledCopy {
    double zoom = 0;
    std::uint64_t version = 0;
    QImage image;
  };
  ScaledCopy& CachedScaledCopy() const { return scaled_; }

 protected:
  // Reads the file; derived layers may read other formats and set the extent.
  virtual QImage ReadPicture(const std::string& path, std::string& error) const;

 private:
  void Refresh() const;

  MapKit::Extent extent_;
  mutable QImage source_;
  mutable bool sourceLoaded_ = false;
  mutable QImage picture_;
  mutable std::string zonesKey_;
  mutable bool pictureReady_ = false;
  mutable std::string loadError_;
  mutable std::uint64_t version_ = 1;
  mutable ScaledCopy scaled_;
};

}  // namespace MapKit
