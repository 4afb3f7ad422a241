#pragma once
// A font setting as the per-user settings store keeps it: name, size and the three flags,
// stored as "Arial;10;False;False;False".
#include <cstdint>
#include <string>
#include <string_view>

namespace NBRClient {

struct Font {
  std::string FontName = "Arial";
  std::int16_t Size = 10;
  bool Bold = false;
  bool Italics = false;
  bool Underline = false;

  std::string ToString() const;
  // Reads the text form piece by piece and stops at the first piece that is missing or
  // unreadable, keeping what it has read.
  void LoadFont(std::string_view text);
};

}  // namespace NBRClient
