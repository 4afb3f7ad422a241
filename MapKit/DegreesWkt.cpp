/*
 * Checks a coordinate system text in one pass from left to right, without building a tree.
 * IsDegreesWkt asks WktReader for the expected tokens in order and gives up at the first that is
 * missing; the reader's position is the only state between the steps. The numbers are judged only
 * once the whole text has been read to its end. The order of the calls is therefore the grammar
 * itself, and moving one changes which texts pass.
 */
#include "DegreesWkt.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "Names.h"

namespace MapKit {

namespace {

// Reads the one form accepted, token by token; any step that fails makes the whole text fail.
class WktReader {
 public:
  // Keeps only a view: the text must outlive the reader.
  explicit WktReader(std::string_view text) : text_(text) {}

  // KEYWORD[
  bool Open(std::string_view keyword) {
    // Blanks may precede the keyword, but the bracket must follow it directly, and case counts. A
    // failure can leave the position after the keyword; Next puts it back.
    Blanks();
    if (text_.substr(at_, keyword.size()) != keyword) return false;
    at_ += keyword.size();
    if (at_ >= text_.size() || text_[at_] != '[') return false;
    ++at_;
    return true;
  }
  bool Char(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Whether the next token is ", KEYWORD[" (consumed when it is).
  bool Next(std::string_view keyword) {
    const std::size_t before = at_;
    if (Char(',') && Open(keyword)) return true;
    at_ = before;
    return false;
  }
  // "name": printable characters, at least one.
  bool Quoted(std::string& out) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    const std::size_t end = text_.find('"', at_ + 1);
    if (end == std::string_view::npos || end == at_ + 1) return false;
    const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return false;
    out = std::string(name);
    at_ = end + 1;
    return true;
  }
  // A plain decimal number: an optional minus, digits, an optional fraction.
  bool Number(double& out) {
    // The extent is found by hand first, so that exponents, "inf" and "nan" do not pass: of
    // "6.3e6" only 6.3 is taken, and the "e" then fails the caller's next token.
    Blanks();
    std::size_t end = at_;
    if (end < text_.size() && text_[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
    if (end == digits) return false;
    if (end < text_.size() && text_[end] == '.') {
      const std::size_t fraction = ++end;
      while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
      if (end == fraction) return false;
    }
    const auto [last, ec] = std::from_chars(text_.data() + at_, text_.data() + end, out);
    if (ec != std::errc() || last != text_.data() + end) return false;
    at_ = end;
    return true;
  }
  // [, AUTHORITY["EPSG","digits"]]
  bool OptionalAuthority() {
    // Absent is fine, but once the keyword has been opened, any damage inside it fails the whole
    // text.
    if (!Next("AUTHORITY")) return true;
    std::string body, code;
    return Quoted(body) && body == "EPSG" && Char(',') && Quoted(code) &&
           std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
           Char(']');
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool IsDegreesWkt(std::string_view wkt) {
  WktReader r(wkt);
  std::string name;
  double semiMajor = 0, inverseFlattening = 0, meridian = 1, unit = 0;
  if (!r.Open("GEOGCS") || !r.Quoted(name) || !r.Char(',')) return false;
  if (!r.Open("DATUM") || !r.Quoted(name) || !r.Char(',')) return false;
  if (!r.Open("SPHEROID") || !r.Quoted(name) || !r.Char(',') || !r.Number(semiMajor) || !r.Char(',') ||
      !r.Number(inverseFlattening) || !r.OptionalAuthority() || !r.Char(']'))
    return false;
  if (!r.OptionalAuthority() || !r.Char(']') || !r.Char(',')) return false;
  if (!r.Open("PRIMEM") || !r.Quoted(name) || !SameName(name, "Greenwich") || !r.Char(',') || !r.Number(meridian) ||
      !r.OptionalAuthority() || !r.Char(']') || !r.Char(','))
    return false;
  if (!r.Open("UNIT") || !r.Quoted(name) || !SameName(name, "degree") || !r.Char(',') || !r.Number(unit) ||
      !r.OptionalAuthority() || !r.Char(']'))
    return false;
  if (!r.OptionalAuthority() || !r.Char(']') || !r.AtEnd()) return false;
  const bool wgs84OrGrs80 = semiMajor == 6378137.0 && (inverseFlattening == 298.257223563 || inverseFlattening == 298.257222101);
  // The unit is compared with a relative tolerance, as texts round it differently:
  // 0.0174532925199433 passes, 0.01745329 is off by about 1e-7 and fails.
  return wgs84OrGrs80 && meridian == 0 && std::fabs(unit / (std::numbers::pi / 180) - 1) < 1e-12;
}

}  // namespace MapKit
