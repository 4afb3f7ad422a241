#pragma once
// The storm-tracking branch of the settings.
#include <string>

namespace NBRConfig {

class STConfig {
 public:
  // The stconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
