#pragma once
// Whether this test process has a library mapped, for the tests that show a library is loaded
// only when it is first needed.
#include <fstream>
#include <string>

namespace NBRTest {

// True when a file named `library` (or starting so, e.g. "libcurl.so") is mapped.
inline bool IsMapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + library) != std::string::npos) return true;
  return false;
}

}  // namespace NBRTest
