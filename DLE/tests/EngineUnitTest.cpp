#include <gtest/gtest.h>

#include <filesystem>

#include "Peers.h"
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

namespace {

using namespace NBRDownloadTest;

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// A body over the limit, with or without a stated length, or one that never ends, is an
// error, and nothing of it is kept.
TEST(TransferLimitTest, ABodyOverTheLimitIsAnErrorWithoutAFile) {
  TempFolder site, temp;
  WriteFile(site.Path() / "big.xml", std::string(2000, 'b'));
  HttpPeer http(site.Path());
  for (const char* path : {"/big.xml", "/nolm/big.xml", "/endless"}) {
    NBRDLE::TransferRequest request;
    request.URL = http.Url(path);
    request.Target = temp.Path() / "m1";
    request.MaxBytes = 1000;
    const NBRDLE::TransferResult result = Transfer(request, nullptr).Run();
    EXPECT_EQ(result.Result, NBRDLE::TransferResult::Outcome::Failed) << path;
    EXPECT_EQ(result.ErrorNumber, 63) << path << ": " << result.Description;
    EXPECT_NE(result.Description.find("larger than the limit of 1000 bytes"), std::string::npos) << result.Description;
    EXPECT_TRUE(FilesIn(temp.Path()).empty()) << path;
  }
  NBRDLE::TransferRequest fits;
  fits.URL = http.Url("/big.xml");
  fits.Target = temp.Path() / "m1";
  fits.MaxBytes = 2000;
  EXPECT_EQ(Transfer(fits, nullptr).Run().Result, NBRDLE::TransferResult::Outcome::Complete);
}

// A server that sends a byte now and then keeps the transfer from ever falling silent; it
// ends all the same once it has stayed below the speed limit for the whole time-out.
TEST(TransferLimitTest, ATrickleBelowTheSpeedLimitIsAnError) {
  TempFolder site, temp;
  HttpPeer http(site.Path());
  NBRDLE::TransferRequest request;
  request.URL = http.Url("/trickle");
  request.Target = temp.Path() / "m1";
  request.TimeoutSeconds = 2;  // 90 in the engine
  int progress = 0;
  const NBRDLE::TransferResult result = Transfer(request, [&](std::int64_t, std::int64_t) { ++progress; }).Run();
  EXPECT_EQ(result.Result, NBRDLE::TransferResult::Outcome::Failed);
  EXPECT_EQ(result.ErrorNumber, 28) << result.Description;
  EXPECT_GT(progress, 0) << "the trickle did make progress";
  EXPECT_TRUE(FilesIn(temp.Path()).empty());
}

}  // namespace
