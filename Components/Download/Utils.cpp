#include "Utils.h"

#include <algorithm>

namespace NBRDownload::Utils {

namespace {
bool IsPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string URLEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsPlain(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string URLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      ++i;
    } else if (c == '%' && i + 1 < text.size()) {
      // Up to two hex digits; reading stops at the first non-digit, and no digit at all
      // reads as 0. The escape always spans three characters.
      int value = 0;
      const size_t end = std::min(text.size(), i + 3);
      for (size_t j = i + 1; j < end; ++j) {
        const int digit = HexValue(text[j]);
        if (digit < 0) break;
        value = value * 16 + digit;
      }
      out += static_cast<char>(value);
      i += 3;
    } else {
      // A "%" as the very last character stays as it is.
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace NBRDownload::Utils
