#pragma once
// Where the alert perimeter file lives.
#include <string>

namespace NBRConfig {

struct PerimeterConfig {
  std::string Filepath;

  // The perimeterconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
