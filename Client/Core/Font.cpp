/*
 * Writes a font setting as one text joined with semicolons and reads it back in the same order.
 * LoadFont assigns each field as soon as its piece converts, so short or unreadable text leaves
 * the later fields at their previous values.
 */
#include "Font.h"

#include <vector>

#include "Convert.h"

namespace NBRClient {

std::string Font::ToString() const {
  return FontName + ";" + std::to_string(Size) + ";" + Platform::FromBoolean(Bold) + ";" +
         Platform::FromBoolean(Italics) + ";" + Platform::FromBoolean(Underline);
}

void Font::LoadFont(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  try {
    if (pieces.size() < 1) return;
    FontName = std::string(pieces[0]);
    if (pieces.size() < 2) return;
    Size = Platform::ToInteger(pieces[1]);
    bool* flags[] = {&Bold, &Italics, &Underline};
    for (size_t i = 0; i < 3; ++i) {
      // Flag i is piece i + 2. "Arial;10;True" has three pieces: Bold is set, then i = 1 needs
      // four and the reading ends.
      if (pieces.size() < i + 3) return;
      *flags[i] = Platform::ToBoolean(pieces[i + 2]);
    }
  } catch (...) {
    // An unreadable piece ends the reading; what was read stays.
  }
}

}  // namespace NBRClient
