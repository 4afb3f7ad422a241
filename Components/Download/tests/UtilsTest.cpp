/*
 * Pins URL coding byte by byte with tables, then with a round trip over all 256 byte values. The
 * encoder is expected to keep letters and digits and to escape even "-._~"; the decoder also reads
 * "+" as a space and lets malformed escapes through without an error.
 */
#include "Utils.h"

#include <gtest/gtest.h>

#include <string>

using NBRDownload::Utils::URLDecode;
using NBRDownload::Utils::URLEncode;

namespace {

struct Coding {
  std::string text;
  std::string coded;
};

TEST(UtilsTest, EncodeTable) {
  const Coding cases[] = {
      {"abc", "abc"},
      {"a+b", "a%2Bb"},
      {"a b/c.d", "a%20b%2Fc%2Ed"},
      {"100%", "100%25"},
      {"\t", "%09"},
      {"", ""},
      {"-._~", "%2D%2E%5F%7E"},
      {"AZaz09", "AZaz09"},
      {std::string("\xE9\xFF\x01", 3), "%E9%FF%01"},
  };
  for (const auto& c : cases) EXPECT_EQ(URLEncode(c.text), c.coded) << c.text;
}

TEST(UtilsTest, DecodeTable) {
  // A bad or missing digit ends the number: "%4z" gives 4 and "%zz" gives 0. Expected values with
  // such bytes carry their length, since a zero byte would end a plain literal.
  const Coding cases[] = {
      {"a%2fb+c", "a/b c"},
      {"a%2Bb", "a+b"},
      {"x%4", std::string("x\x04", 2)},
      {"%zz", std::string("\0", 1)},
      {"%41%42", "AB"},
      {"%4zq", std::string("\x04q", 2)},  // the escape spans three characters whatever they are
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(URLDecode(c.text), c.coded) << c.text;
}

TEST(UtilsTest, TrailingPercentEndsTheScan) {
  EXPECT_EQ(URLDecode("abc%"), "abc%");
  EXPECT_EQ(URLDecode("%"), "%");
}

TEST(UtilsTest, DecodeUndoesEncodeForEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string coded = URLEncode(all);
  // A space must come out as an escape.
  EXPECT_EQ(coded.find(' '), std::string::npos);
  EXPECT_EQ(URLDecode(coded), all);
}

}  // namespace
