#pragma once
// A map style: an XML list of GIS file layers with their drawing parameters and zoom limits,
// loaded into the viewer beneath the overlays. The files end in ".ttkgp":
//   <mapstyle version="1" name="Color Relief" background="11193514">
//     <layer name="States" path="shapes/states.shp" query="region = 'West'" active="1">
//       <params .../>   (see ParamsXml.h; minzoom and maxzoom are the zoom limits)
//     </layer>
//   </mapstyle>
// Layer paths are relative to the style file's folder unless absolute.
#include <optional>
#include <string>
#include <vector>

#include "DrawParams.h"
#include "Layer.h"

namespace MapKit {

struct StyleLayer {
  std::string Name;
  std::string Path;
  std::string Query;
  bool Active = true;
  DrawParams Params;
};

class StyleProject {
 public:
  // Throws Error for a file that is missing, not a local file or not a map style.
  static StyleProject Load(const std::string& path);
  // Written atomically.
  void Save(const std::string& path) const;

  // Opens every layer; a layer that cannot be opened is left out and its error kept, so
  // that one broken file does not cost the whole map.
  struct Opened {
    std::vector<std::shared_ptr<Layer>> layers;
    std::vector<std::string> errors;
  };
  Opened OpenLayers() const;

  std::string Name;
  std::optional<int> Background;  // colour number
  std::vector<StyleLayer> Layers;
  std::string Folder;  // where relative layer paths start
};

}  // namespace MapKit
