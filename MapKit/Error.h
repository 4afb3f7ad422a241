#pragma once
// The map canvas reports failures with one exception type that carries a number, so that
// the programs can log it like every other library error.
#include <stdexcept>
#include <string>

namespace MapKit {

enum ErrorNumber : int {
  InvalidArgument = 5,
  NotFound = 53,         // a file or layer that is not there
  AlreadyExists = 58,    // a layer name already in the viewer
  BadFormat = 321,       // a file that cannot be read as what its name says
  Refused = 75,          // a path or request that is not allowed
  TooLarge = 7,          // a file that holds more than one layer may
};

class Error : public std::runtime_error {
 public:
  Error(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int Number() const noexcept { return number_; }

 private:
  int number_;
};

}  // namespace MapKit
