#pragma once
// Small helpers shared by the tests: checksummed sentences, binary frames and the logs.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "NmeaReader.h"

namespace NBRGPS::Testing {

// "$" + body + "*hh".
inline std::string Sentence(const std::string& body) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", NmeaReader::Checksum(body));
  return "$" + body + "*" + hex;
}

// A binary message: header with its check word, `words` data words (zero unless put) and
// the data check word.
class FrameBuilder {
 public:
  FrameBuilder(std::int16_t id, std::int16_t words, std::int16_t flags = 0)
      : bytes_(10 + (words > 0 ? 2 * static_cast<std::size_t>(words) + 2 : 0)) {
    Put16(0, static_cast<std::int16_t>(0x81FF));
    Put16(2, id);
    Put16(4, words);
    Put16(6, flags);
  }
  FrameBuilder& Put16(std::size_t offset, std::int16_t v) {
    bytes_.at(offset) = static_cast<std::uint8_t>(v & 0xFF);
    bytes_.at(offset + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    return *this;
  }
  FrameBuilder& Put32(std::size_t offset, std::int32_t v) {
    Put16(offset, static_cast<std::int16_t>(v & 0xFFFF));
    return Put16(offset + 2, static_cast<std::int16_t>((v >> 16) & 0xFFFF));
  }
  // Sets the header check word to `check` instead of the right one.
  FrameBuilder& HeaderCheck(std::int16_t check) {
    headerCheck_ = check;
    return *this;
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 8; i += 2) sum = static_cast<std::uint16_t>(sum + Word(out, i));
    Set(out, 8, headerCheck_ ? static_cast<std::uint16_t>(*headerCheck_) : static_cast<std::uint16_t>(-sum));
    if (out.size() > 10) {
      std::uint16_t data = 0;
      for (std::size_t i = 10; i + 2 < out.size(); i += 2) data = static_cast<std::uint16_t>(data + Word(out, i));
      Set(out, out.size() - 2, static_cast<std::uint16_t>(-data));
    }
    return out;
  }
  std::string Text() const {
    const auto b = Bytes();
    return std::string(b.begin(), b.end());
  }

 private:
  static std::uint16_t Word(const std::vector<std::uint8_t>& b, std::size_t i) {
    return static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
  }
  static void Set(std::vector<std::uint8_t>& b, std::size_t i, std::uint16_t v) {
    b[i] = static_cast<std::uint8_t>(v & 0xFF);
    b[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  std::vector<std::uint8_t> bytes_;
  std::optional<std::int16_t> headerCheck_;
};

// A receiver log without its "#" comment header.
inline std::string LoadLog(const std::string& name) {
  std::ifstream in(std::string(NBR_TEST_DATA) + "/" + name, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size() && all[start] == '#') {
    const std::size_t eol = all.find('\n', start);
    start = eol == std::string::npos ? all.size() : eol + 1;
  }
  return all.substr(start);
}

}  // namespace NBRGPS::Testing
