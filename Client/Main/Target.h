#pragma once
// The storm target marked on a map; an empty description means no target is set.
#include <string>

namespace NBRClient {

class Target {
 public:
  const std::string& Description() const { return description_; }
  void Description(std::string value) { description_ = std::move(value); }
  double longitude() const { return longitude_; }
  void longitude(double value) { longitude_ = value; }
  double latitude() const { return latitude_; }
  void latitude(double value) { latitude_ = value; }

 private:
  std::string description_;
  double longitude_ = 0;
  double latitude_ = 0;
};

}  // namespace NBRClient
