#include <gtest/gtest.h>

#include "Engine.h"
#include "Transfer.h"
#include "Utils.h"

using NBRDLE::Engine;
using NBRDLE::Transfer;

namespace {

TEST(EngineUnitTest, LogsNeverShowPasswords) {
  const std::string url = NBRDownload::Utils::URLEncode("ftp://joe:topsecret@host/f");
  const struct {
    std::string datagram;
    std::string logged;
  } cases[] = {
      {"GET " + url + " m1 d joe topsecret hdr", "GET " + NBRDownload::Utils::URLEncode("ftp://joe:***@host/f") + " m1 d joe *** ***"},
      {"GET u m1 d   ", "GET u m1 d   "},
      {"STATUS", "STATUS"},
      {"GET", "GET"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Engine::Redacted(c.datagram), c.logged);
    EXPECT_EQ(Engine::Redacted(c.datagram).find("topsecret"), std::string::npos);
  }
}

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
