// What a hop through a proxy is judged by: the place of the host it names, and whether it
// goes through a proxy.
#include <gtest/gtest.h>
#include <atomic>
#include <netdb.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ConnConfig.h"
#include "EngineSeams.h"
#include "ProxyChoice.h"
#include "ThisHost.h"
#include "ThisMachine.h"

namespace {

using NBRDLETest::ScopedEnv;

const std::atomic<bool> kNoCancel{false};

NBRDownload::HostPlace Place(const std::string& host) { return NBRDownload::PlaceOf(host, std::chrono::seconds(10), kNoCancel).value(); }

// A host in every form that reaches this machine is on it, named by the address it reaches;
// another machine's is not, named as written. 127.0.0.2 is taken for another machine's.
TEST(RedirectJudgeTest, EveryFormOfAHostOnThisMachineIsOnIt) {
  NBRDownload::SetElsewhereForTesting("127.0.0.2");
  const struct {
    std::string host;
    std::string address;
    bool here;
  } table[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.9.8.7", "127.9.8.7", true},
      {"2130706433", "127.0.0.1", true},
      {"0x7f000001", "127.0.0.1", true},
      {"0177.0.0.1", "127.0.0.1", true},
      {"127.1", "127.0.0.1", true},
      {"0x7f.1", "127.0.0.1", true},
      {"127.0.0.1.", "127.0.0.1", true},
      {"0", "0.0.0.0", true},
      {"[::1]", "::1", true},
      {"[::]", "::", true},
      {"[::ffff:127.0.0.1]", "::ffff:127.0.0.1", true},
      {"[::ffff:7f00:1]", "::ffff:127.0.0.1", true},
      {"[::1%25lo]", "::1", true},
      {"127.0.0.2", "127.0.0.2", false},
      {"[::ffff:127.0.0.2]", "::ffff:127.0.0.2", false},
      {"198.51.100.7", "198.51.100.7", false},
      {"[2001:db8::7]", "2001:db8::7", false},
      {"data.invalid", "data.invalid", false},
  };
  for (const auto& row : table) {
    const NBRDownload::HostPlace place = Place(row.host);
    EXPECT_EQ(place.Address, row.address) << row.host;
    EXPECT_EQ(place.OnThisMachine, row.here) << row.host;
  }
  // A .localhost name is this machine's by its name, whether or not this machine resolves it.
  for (const char* name : {"localhost", "LOCALHOST.", "feed.localhost"}) EXPECT_TRUE(Place(name).OnThisMachine) << name;
  // This machine's own name, as this machine resolves it.
  char name[256] = {};
  addrinfo* found = nullptr;
  if (gethostname(name, sizeof name - 1) == 0 && getaddrinfo(name, nullptr, nullptr, &found) == 0) {
    freeaddrinfo(found);
    const NBRDownload::HostPlace place = Place(name);
    EXPECT_TRUE(place.OnThisMachine) << name;
    EXPECT_NE(place.Address, name);
  } else {
    std::cout << "this machine's name does not resolve here: its row is left out\n";
  }
  NBRDownload::SetElsewhereForTesting("");
}

// A proxy is taken as libcurl documents it: the program's own (an empty one turning all off),
// else the environment's for the scheme (http_proxy in lower case only); no_proxy sends a host
// past either, also by an address range.
TEST(RedirectJudgeTest, TheProxyIsTakenAsLibcurlTakesIt) {
  const std::optional<std::string> none;
  const struct {
    std::string name;
    std::optional<std::string> programProxy;
    std::vector<std::pair<const char*, std::string>> environment;
    std::string url;
    bool throughProxy;
  } table[] = {
      {"no proxy", none, {}, "http://data.example/", false},
      {"the program's", "proxy.example", {}, "http://data.example/", true},
      {"the program's, empty", "", {{"http_proxy", "http://p:3128"}}, "http://data.example/", false},
      {"http_proxy", none, {{"http_proxy", "http://p:3128"}}, "http://data.example/", true},
      {"http_proxy for https", none, {{"http_proxy", "http://p:3128"}}, "https://data.example/", false},
      {"HTTP_PROXY, not read", none, {{"HTTP_PROXY", "http://p:3128"}}, "http://data.example/", false},
      {"HTTPS_PROXY", none, {{"HTTPS_PROXY", "http://p:3128"}}, "https://data.example/", true},
      {"all_proxy", none, {{"all_proxy", "socks5://p:1080"}}, "ftp://data.example/", true},
      {"ALL_PROXY", none, {{"ALL_PROXY", "http://p:3128"}}, "http://data.example/", true},
      {"an empty http_proxy", none, {{"http_proxy", ""}}, "http://data.example/", false},
      {"no_proxy *", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "*"}}, "http://data.example/", false},
      {"no_proxy, the program's", "proxy.example", {{"no_proxy", "data.example"}}, "http://data.example/", false},
      {"no_proxy, the domain", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "x, .Example"}}, "http://a.data.example/", false},
      {"no_proxy, another domain", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "example"}}, "http://badexample/", true},
      {"no_proxy, an address", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "127.0.0.1"}}, "http://127.0.0.1/", false},
      {"no_proxy, an IPv6 address", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "::1"}}, "http://[::1]/", false},
      {"no_proxy, a part of an address", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "0.0.1"}}, "http://127.0.0.1/", true},
      {"no_proxy, a range", none, {{"http_proxy", "http://p:3128"}, {"no_proxy", "127.0.0.0/8"}}, "http://127.0.0.1/",
       false},
      {"NO_PROXY", none, {{"http_proxy", "http://p:3128"}, {"NO_PROXY", "data.example"}}, "http://data.example/", false},
      {"NO_PROXY under an empty no_proxy", none,
       {{"http_proxy", "http://p:3128"}, {"no_proxy", ""}, {"NO_PROXY", "data.example"}}, "http://data.example/", true},
  };
  for (const auto& row : table) {
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      environment.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    for (const auto& [name, value] : row.environment) environment.push_back(std::make_unique<ScopedEnv>(name, value));
    const std::string scheme = row.url.substr(0, row.url.find(':'));
    const size_t hostStart = row.url.find("//") + 2;
    const std::string host = row.url.substr(hostStart, row.url.find('/', hostStart) - hostStart);
    std::optional<NBRDownload::WebProxy> setting;
    if (row.programProxy) setting = NBRDownload::WebProxy{*row.programProxy, 0, {}, {}};
    EXPECT_EQ(!NBRDownload::ProxyFor(scheme, host, setting).Url.empty(), row.throughProxy) << row.name;
  }
}

// libcurl looks a hop's name up here, and hands the proxy an address, for every kind of proxy
// but those known to look names up themselves (HTTP, written or not, HTTPS, SOCKS4a, SOCKS5h),
// in any letter case: socks://, which libcurl takes as SOCKS4, socks4://, socks5:// (also with
// the one slash libcurl takes) and a kind not known are handed the judged addresses. The same
// for the program's setting and the environment's.
TEST(RedirectJudgeTest, OnlyAProxyKnownToLookNamesUpIsLeftToDoSo) {
  const struct {
    std::string proxy;
    bool resolvesHere;
  } table[] = {
      {"p:3128", false},           {"user:pw@p:3128", false},   {"http://p:3128", false},  {"HTTP://p:3128", false},
      {"https://p:3128", false},   {"socks4a://p:1080", false}, {"SOCKS4A://p", false},    {"socks5h://p:1080", false},
      {"Socks5H://p", false},      {"socks://p:1080", true},    {"SOCKS://p", true},       {"Socks://user@p", true},
      {"socks4://p:1080", true},   {"SOCKS4://p", true},        {"socks5://p:1080", true}, {"sOcKs5://p", true},
      {"socks5:/p:1080", true},    {"socks6://p", true},        {"foo://p:3128", true},    {" socks5://p", true},
  };
  for (const auto& row : table) {
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      environment.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    const NBRDownload::HopProxy set = NBRDownload::ProxyFor("http", "data.example", NBRDownload::WebProxy{row.proxy, 1080, {}, {}});
    EXPECT_EQ(set.ResolvesHere, row.resolvesHere) << "the setting " << row.proxy;
    environment.push_back(std::make_unique<ScopedEnv>("all_proxy", row.proxy));
    const NBRDownload::HopProxy all = NBRDownload::ProxyFor("http", "data.example", std::nullopt);
    EXPECT_EQ(all.Url, row.proxy);
    EXPECT_EQ(all.ResolvesHere, row.resolvesHere) << "all_proxy " << row.proxy;
  }
}

}  // namespace

namespace {

// A proxy is told by the address libcurl uses: without the user name and password the address
// holds, with the setting's port only where the address names none (libcurl then takes the
// address's), and libcurl's own where neither names one. The engine and the client read the
// connection settings alike: a port that is no port number leaves the one the address names,
// or the kind's own.
TEST(ProxyWordsTest, AProxyIsToldByTheAddressLibcurlUses) {
  const struct {
    std::string server;
    long port;
    std::string words;
  } rows[] = {
      {"proxy.example", 8080, "proxy.example:8080"},
      {"proxy.example", 0, "proxy.example:1080"},
      {"http://127.0.0.1/", 3128, "http://127.0.0.1:3128/"},
      {"http:/127.0.0.1", 0, "http:/127.0.0.1:1080"},
      {"HTTPS://bob:hunter2@proxy.example", 0, "HTTPS://proxy.example:443"},
      {"socks5h://bob:hunter2@proxy.example", 0, "socks5h://proxy.example:1080"},
      {"socks4a://[::1]", 0, "socks4a://[::1]:1080"},
      {"gopher://proxy.example", 0, "gopher://proxy.example"},
      {"127.0.0.1:46299", 9999, "127.0.0.1:46299"},
      {"socks4://127.0.0.1:1080", 9999, "socks4://127.0.0.1:1080"},
      {"http://bob:hunter2@127.0.0.1", 3128, "http://127.0.0.1:3128"},
      {"http://bob:pa:ss@w@127.0.0.1:8080/", 3128, "http://127.0.0.1:8080/"},
      {"[::1]", 3128, "[::1]:3128"},
      {"http://[::1]:8080", 3128, "http://[::1]:8080"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.server);
    EXPECT_EQ(NBRDownload::ProxyWords({row.server, row.port, {}, {}, false}), row.words);
  }
}

TEST(ProxyWordsTest, TheConnectionSettingsPortIsReadAlikeEverywhere) {
  const struct {
    std::string port;
    long read;
  } rows[] = {{"8080", 8080}, {" 8080 ", 8080}, {"", 0}, {"abc", 0}, {"80x", 0}, {"0", 0}, {"70000", 0}, {"-1", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE("\"" + row.port + "\"");
    NBRConfig::ConnConfig connection;
    connection.UseProxy = true;
    connection.ProxyServer = "socks5://127.0.0.1";
    connection.ProxyPort = row.port;
    connection.ProxyUsername = "u";
    connection.ProxyPassword = "p";
    const std::optional<NBRDownload::WebProxy> proxy = NBRDownload::ConfiguredProxy(&connection);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->Server, "socks5://127.0.0.1");
    EXPECT_EQ(proxy->Port, row.read);
    EXPECT_EQ(proxy->Username, "u");
    EXPECT_EQ(proxy->Password, "p");
  }
  // The address is read as the port is, without the blanks around it, which libcurl refuses.
  NBRConfig::ConnConfig spaced;
  spaced.UseProxy = true;
  spaced.ProxyServer = " socks5://127.0.0.1\t";
  EXPECT_EQ(NBRDownload::ConfiguredProxy(&spaced)->Server, "socks5://127.0.0.1");
  NBRConfig::ConnConfig off;
  off.UseProxy = false;
  off.ProxyServer = "127.0.0.1";
  EXPECT_FALSE(NBRDownload::ConfiguredProxy(&off));
  EXPECT_FALSE(NBRDownload::ConfiguredProxy(nullptr));
}

// A port setting that is no port number is told with the port libcurl connects to instead: the
// one the address names, else the kind's own. A blank one, which the settings dialog writes,
// and one that is a port number are not told, and neither is a port without a proxy to use it.
TEST(ProxyWordsTest, APortSettingThatIsNoPortNumberIsToldWithThePortUsed) {
  const std::string refused = "The proxy port setting \"8080x\" is not a port number";
  const struct {
    std::string server;
    std::string port;
    std::string told;  // empty: nothing
  } rows[] = {
      {"127.0.0.1:3128", "8080x", refused + ": the proxy is reached at 127.0.0.1:3128, the port its address names."},
      {"http://u:s3cret@127.0.0.1", "8080x", refused + ": the proxy is reached at http://127.0.0.1:1080, the default port for its kind."},
      {"https://proxy.example", "8080x", refused + ": the proxy is reached at https://proxy.example:443, the default port for its kind."},
      {"gopher://proxy.example", "8080x", refused + "."},
      {"127.0.0.1", " 70000 ", "The proxy port setting \" 70000 \" is not a port number: the proxy is reached at 127.0.0.1:1080, the default port for its kind."},
      {"127.0.0.1", "", ""},
      {"127.0.0.1", "  ", ""},
      {"127.0.0.1", "3128", ""},
      {"", "8080x", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.server + " \"" + row.port + "\"");
    NBRConfig::ConnConfig connection;
    connection.UseProxy = true;
    connection.ProxyServer = row.server;
    connection.ProxyPort = row.port;
    connection.ProxyPassword = "s3cret";
    std::vector<std::string> refusals;
    ASSERT_TRUE(NBRDownload::ConfiguredProxy(&connection, &refusals));
    EXPECT_EQ(refusals, row.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.told});
  }
  NBRConfig::ConnConfig off;
  off.UseProxy = false;
  off.ProxyServer = "127.0.0.1";
  off.ProxyPort = "8080x";
  std::vector<std::string> refusals;
  EXPECT_FALSE(NBRDownload::ConfiguredProxy(&off, &refusals));
  EXPECT_TRUE(refusals.empty());
}

}  // namespace
