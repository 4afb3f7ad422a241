#include "STConfig.h"

#include "XmlLines.h"

namespace NBRConfig {

std::string STConfig::ToXML() const {
  XmlLines x;
  x.Open(4, "stconfig").Close(4, "stconfig");
  return x.Text();
}

}  // namespace NBRConfig
