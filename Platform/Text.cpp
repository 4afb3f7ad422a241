/*
 * Works byte by byte with fixed ASCII ranges, so bytes from 0x80 up, such as those of UTF-8
 * letters, are never folded, trimmed or reported as control characters.
 */
#include "Text.h"

namespace Platform {

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty `from` would be found at `pos` again and again without moving it on, and the loop
  // would not end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  // The search goes on behind the match, so text put in is not searched itself: "aa" to "b" turns
  // "aaa" into "ba".
  for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(s.substr(pos));
  return out;
}

bool HasControlCharacter(std::string_view s, std::string_view allowed) {
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for codes below 0x20.
    const auto code = static_cast<unsigned char>(c);
    if ((code < 0x20 || code == 0x7F) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace Platform
