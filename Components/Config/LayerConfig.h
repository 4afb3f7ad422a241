#pragma once
// Where the custom-layers file lives.
#include <string>

namespace NBRConfig {

struct LayerConfig {
  std::string Filepath;

  // The layerconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
