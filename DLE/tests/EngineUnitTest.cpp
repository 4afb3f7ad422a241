#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

#include "EngineSeams.h"
#include "PartFiles.h"
#include "Peers.h"
#include "ThisMachine.h"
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

// An address in words as the socket address a connection is opened to.
sockaddr_storage AddressOf(const std::string& text) {
  sockaddr_storage address {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
  } else {
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr), 1) << text;
    v6->sin6_family = AF_INET6;
  }
  return address;
}

// This machine's own addresses that are not loopback, in words, of each family.
std::vector<std::string> OwnAddresses() {
  std::vector<std::string> own;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return own;
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (i->ifa_addr->sa_family == AF_INET)
      own.emplace_back(inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text));
    else if (i->ifa_addr->sa_family == AF_INET6)
      own.emplace_back(inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text));
  }
  freeifaddrs(interfaces);
  return own;
}

// Every form of an address on this machine is on it, the IPv4-mapped forms included, and an
// address the tests name as another machine's is elsewhere in every form too.
TEST(EngineUnitTest, EveryFormOfAnAddressOnThisMachineIsOnIt) {
  struct Row {
    std::string address;
    bool here;
  };
  std::vector<Row> table = {
      {"127.0.0.1", true},         {"127.1.2.3", true},         {"0.0.0.0", true},
      {"::1", true},               {"::", true},                {"::ffff:127.0.0.1", true},
      {"::ffff:127.1.2.3", true},  {"::ffff:0.0.0.0", true},    {"198.51.100.7", false},
      {"::ffff:198.51.100.7", false}, {"2001:db8::7", false},
  };
  for (const std::string& own : OwnAddresses()) {
    table.push_back({own, true});
    if (own.find(':') == std::string::npos) table.push_back({"::ffff:" + own, true});
  }
  for (const bool seam : {false, true}) {
    NBRDownload::SetElsewhereForTesting(seam ? "127.0.0.2" : "");
    std::vector<Row> rows = table;
    rows.push_back({"127.0.0.2", !seam});
    rows.push_back({"::ffff:127.0.0.2", !seam});
    for (const Row& row : rows) {
      const sockaddr_storage address = AddressOf(row.address);
      EXPECT_EQ(NBRDownload::OnThisMachine(reinterpret_cast<const sockaddr*>(&address)), row.here)
          << row.address << (seam ? " with 127.0.0.2 taken for another machine" : "");
    }
  }
  NBRDownload::SetElsewhereForTesting("");
}

}  // namespace

namespace {

using namespace NBRDownloadTest;

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// A request for the site's `path` into the file m1 of the folder.
NBRDLE::TransferRequest RequestInto(const TempFolder& folder, const HttpPeer& http, const char* path) {
  NBRDLE::TransferRequest request;
  request.URL = http.Url(path);
  request.Target = folder.Path() / "m1";
  return request;
}

// A body over the limit, with or without a stated length, or one that never ends, is an
// error, and nothing of it is kept.
TEST(TransferLimitTest, ABodyOverTheLimitIsAnErrorWithoutAFile) {
  TempFolder site, temp;
  WriteFile(site.Path() / "big.xml", std::string(2000, 'b'));
  HttpPeer http(site.Path());
  for (const char* path : {"/big.xml", "/nolm/big.xml", "/endless"}) {
    NBRDLE::TransferRequest request = RequestInto(temp, http, path);
    request.MaxBytes = 1000;
    const NBRDLE::TransferResult result = Transfer(request, nullptr).Run();
    EXPECT_EQ(result.Result, NBRDLE::TransferResult::Outcome::Failed) << path;
    EXPECT_EQ(result.ErrorNumber, 63) << path << ": " << result.Description;
    EXPECT_NE(result.Description.find("larger than the limit of 1000 bytes"), std::string::npos) << result.Description;
    EXPECT_TRUE(FilesIn(temp.Path()).empty()) << path;
  }
  NBRDLE::TransferRequest fits = RequestInto(temp, http, "/big.xml");
  fits.MaxBytes = 2000;
  EXPECT_EQ(Transfer(fits, nullptr).Run().Result, NBRDLE::TransferResult::Outcome::Complete);
}

// A server that sends a byte now and then keeps the transfer from ever falling silent; it
// ends all the same once it has stayed below the speed limit for the whole time-out.
TEST(TransferLimitTest, ATrickleBelowTheSpeedLimitIsAnError) {
  TempFolder site, temp;
  HttpPeer http(site.Path());
  NBRDLE::TransferRequest request = RequestInto(temp, http, "/trickle");
  request.TimeoutSeconds = 2;  // 90 in the engine
  int progress = 0;
  const NBRDLE::TransferResult result = Transfer(request, [&](std::int64_t, std::int64_t) { ++progress; }).Run();
  EXPECT_EQ(result.Result, NBRDLE::TransferResult::Outcome::Failed);
  EXPECT_EQ(result.ErrorNumber, 28) << result.Description;
  EXPECT_GT(progress, 0) << "the trickle did make progress";
  EXPECT_TRUE(FilesIn(temp.Path()).empty());
}

// The clearing of part files at an engine's start removes what an ended engine left, and
// leaves the part file a live transfer is writing, and every other file, as they are.
TEST(PartFileTest, TheClearingLeavesThePartFileALiveTransferWrites) {
  TempFolder site, temp;
  HttpPeer http(site.Path());
  const NBRDLE::TransferRequest request = RequestInto(temp, http, "/trickle");
  std::promise<void> arrived;
  bool told = false;
  Transfer transfer(request, [&](std::int64_t, std::int64_t) {
    if (!std::exchange(told, true)) arrived.set_value();
  });
  std::thread worker([&] { transfer.Run(); });
  const bool writing = arrived.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  std::vector<std::string> live = FilesIn(temp.Path());
  const struct {
    const char* name;
    bool stays;
  } table[] = {{".m2.partXy12Zq", false}, {".m3.part", false}, {"m2", true}, {".m4", true}};
  for (const auto& c : table) WriteFile(temp.Path() / c.name, "left");

  NBRDownload::RemoveStalePartFiles(temp.Path());
  const std::vector<std::string> after = FilesIn(temp.Path());
  transfer.Interrupt();
  worker.join();
  ASSERT_TRUE(writing) << "the transfer never wrote";
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].rfind(".m1.part", 0), 0u) << live[0];
  EXPECT_NE(std::find(after.begin(), after.end(), live[0]), after.end()) << "the live part file was cleared";
  for (const auto& c : table)
    EXPECT_EQ(std::find(after.begin(), after.end(), c.name) != after.end(), c.stays) << c.name;
}

}  // namespace
