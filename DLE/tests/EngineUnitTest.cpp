#include <gtest/gtest.h>

#include "Transfer.h"

using NBRDLE::Transfer;

namespace {

TEST(EngineUnitTest, HeaderTextBecomesLinesWithoutBlankOnes) {
  EXPECT_EQ(Transfer::HeaderLinesOf("A: 1\r\n\r\nB: 2\n\n"), (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_TRUE(Transfer::HeaderLinesOf("").empty());
  EXPECT_TRUE(Transfer::HeaderLinesOf("\r\n\r\n").empty());
}

TEST(EngineUnitTest, SchemeIsTheTextBeforeTheFirstSlash) {
  EXPECT_EQ(Transfer::SchemeOf("HTTP://h/x"), "http:");
  EXPECT_EQ(Transfer::SchemeOf("Ftp://h/x"), "ftp:");
  EXPECT_EQ(Transfer::SchemeOf("nothing"), "nothing");
}

}  // namespace
