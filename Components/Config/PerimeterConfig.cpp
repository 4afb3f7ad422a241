/*
 * Builds the perimeterconfig element as text, with the stored path as its single child.
 */
#include "PerimeterConfig.h"

#include "XmlLines.h"

namespace NBRConfig {

std::string PerimeterConfig::ToXML() const {
  XmlLines x;
  x.Open(4, "perimeterconfig").Value(8, "filepath", Filepath).Close(4, "perimeterconfig");
  return x.Text();
}

}  // namespace NBRConfig
