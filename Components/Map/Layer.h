#pragma once
// One custom GIS layer of the user's choosing. The library stores the fields only: it never
// opens the file or gives the zoom bounds, query or render texts a meaning.
#include <string>

namespace NBRMap {

struct Layer {
  double MaxZoom = 0;
  double MinZoom = 0;
  std::string Render;
  std::string Query;
  // The GIS data file as the user wrote it (it may use "\" as separator: open it through
  // Platform::NormalizeSeparators); its extension chooses the kind of layer.
  std::string Filepath;
  std::string Title;     // the layer's name in the map windows and the layer lists
  bool IsActive = false;

  bool operator==(const Layer&) const = default;
};

}  // namespace NBRMap
