#pragma once
// Layer and field names compare without regard to ASCII case.
#include <algorithm>
#include <cctype>
#include <string>

namespace MapKit {

inline bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace MapKit
