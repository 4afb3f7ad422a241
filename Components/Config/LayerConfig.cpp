/*
 * Builds the layerconfig element as text, with the stored path as its single child.
 */
#include "LayerConfig.h"

#include "XmlLines.h"

namespace NBRConfig {

std::string LayerConfig::ToXML() const {
  XmlLines x;
  x.Open(4, "layerconfig").Value(8, "filepath", Filepath).Close(4, "layerconfig");
  return x.Text();
}

}  // namespace NBRConfig
