// The walk with the linked libcurl and real peers: a deadline holds for the whole walk, the
// look-ups it makes included, and a proxy that answers 407 is told as the proxy asking for a
// password, while a site's own 407 through a SOCKS proxy or an HTTP proxy's tunnel stays the
// site's. This program answers its own look-ups through the resolver stand-in built into it
// (names the test lists; every other name, and all while NBR_TEST_RESOLVE is unset, the real
// resolver's).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "CurlApi.h"
#include "HopWalk.h"
#include "Peers.h"
#include "ThisHost.h"
#include "ThisMachine.h"
#include "Utils.h"

namespace {

using namespace NBRDownloadTest;
using NBRDLETest::ScopedEnv;
using NBRDownload::WebOutcome;
using NBRDownload::WebProxy;
using NBRDownload::WebRequest;
using Clock = std::chrono::steady_clock;

std::string At(const std::string& host, std::uint16_t port) { return "http://" + host + ":" + std::to_string(port); }

std::string Redirect(const std::string& from, const std::string& to) {
  return from + "/redirect?to=" + NBRDownload::Utils::URLEncode(to);
}

struct Walked {
  WebOutcome outcome;
  Clock::duration took{};
};

// The walk of `request` on a handle set up as the client sets its own: each hop bounded by
// the request's connect time-out, and by as much again for the whole hop; trusting the
// certificates in `trusted` where that is given.
Walked Walk(const WebRequest& request, const std::filesystem::path& trusted = {}) {
  static const NBRDownload::CurlApi curl = NBRDownload::LinkedCurlApi();
  CURL* handle = curl.EasyInit();
  curl.EasySetopt(handle, CURLOPT_CONNECTTIMEOUT, request.ConnectSeconds);
  curl.EasySetopt(handle, CURLOPT_TIMEOUT, request.ConnectSeconds);
  if (!trusted.empty()) curl.EasySetopt(handle, CURLOPT_CAINFO, trusted.c_str());
  const std::atomic<bool> never{false};
  const auto started = Clock::now();
  Walked walked{NBRDownload::WalkHops(curl, handle, request, {}, never), {}};
  walked.took = Clock::now() - started;
  curl.EasyCleanup(handle);
  return walked;
}

// A deadline ends the walk by then, whatever holds it: a proxied hop's judging look-up of a name
// the resolver never answers (which alone would wait the connect time-out), libcurl's own
// look-up, a body that never ends. The outcome says it in words as a time-out.
TEST(HopWalkTest, TheWholeWalkEndsByItsDeadlineAlsoWhileANameIsLookedUp) {
  const SilentNameAround around;
  const std::string origin = around.Site(), silent = around.Site("silent.test") + "/w.xml";
  const std::string proxyAt = around.ProxyAt();
  const struct {
    std::string name;
    std::optional<WebProxy> route;
    std::string url;
  } table[] = {
      {"a forward proxy, a redirect to a name never answered", WebProxy{proxyAt, 0, {}, {}},
       Redirect(origin, silent)},
      {"a SOCKS proxy that takes addresses, a redirect to a name never answered",
       WebProxy{"socks5://" + proxyAt, 0, {}, {}}, Redirect(origin, silent)},
      {"no proxy, libcurl's own look-up never answered", WebProxy{}, silent},
      {"no proxy, a body that never ends", WebProxy{}, origin + "/trickle"},
  };
  constexpr auto kGiven = std::chrono::seconds(2);
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    WebRequest request;
    request.URL = row.url;
    request.Proxy = row.route;
    request.ConnectSeconds = 30;
    request.Deadline = Clock::now() + kGiven;
    const Walked walked = Walk(request);
    EXPECT_EQ(walked.outcome.Code, CURLE_OPERATION_TIMEDOUT) << walked.outcome.Description;
    EXPECT_EQ(walked.outcome.Description,
              "Timeout was reached: the download did not end within the 2 seconds it was given");
    EXPECT_FALSE(walked.outcome.Cancelled);
    EXPECT_FALSE(walked.outcome.Refused);
    // By the deadline, far from the 30 s a look-up or a hop would otherwise be given.
    EXPECT_GE(walked.took, kGiven - std::chrono::milliseconds(50));
    EXPECT_LT(walked.took, std::chrono::seconds(10));
  }
  EXPECT_GE(around.resolver.TimesAsked("silent.test"), 3);
}

// A proxy that answers 407, to a plain http request or to the CONNECT of an https one, is told
// as the proxy asking for a user name and password, by its address without the password; the
// walk fails, so that every caller tells it. A SOCKS proxy asks nothing: the 407 that comes
// through it is the site's, as is an https site's own 407 through an HTTP proxy's tunnel. A
// proxy libcurl cannot use is told in libcurl's words, which repeat its address, without the
// password.
TEST(HopWalkTest, AProxyAskingForAPasswordIsToldAsTheProxy) {
  PasswordAskingProxyPeer asking;
  ProxyPeer serving;
  TempFolder site;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  TempFolder secureSite;
  HttpsPeer secureElsewhere(secureSite.Path(), "127.0.0.2");
  const std::string askingAt = "127.0.0.1:" + std::to_string(asking.Port());
  const auto none = [](const std::string& proxy) {
    return "The proxy " + proxy + " asks for a user name and password (407), and none is set";
  };
  const auto refused = [](const std::string& proxy) {
    return "The proxy " + proxy + " refused the user name and password set (407)";
  };
  const struct {
    std::string name;
    std::optional<WebProxy> setting;
    std::optional<std::string> environment;  // https_proxy and http_proxy
    std::string url;
    std::string words;  // empty: the download is served
    long status = 200;  // the site's answer, where it is served
    CURLcode failure = CURLE_LOGIN_DENIED;  // where it is not
  } table[] = {
      {"plain http, none set", WebProxy{askingAt, 0, {}, {}}, {}, At("127.0.0.2", 80) + "/w.xml", none(askingAt)},
      {"https, none set", WebProxy{askingAt, 0, {}, {}}, {}, "https://127.0.0.2/w.xml", none(askingAt)},
      {"plain http, the setting's password", WebProxy{"127.0.0.1", asking.Port(), "user", "s3cret"}, {},
       At("127.0.0.2", 80) + "/w.xml", refused(askingAt)},
      {"https, the environment's password", std::nullopt, "http://user:s3cret@" + askingAt, "https://127.0.0.2/w.xml",
       refused("http://" + askingAt)},
      {"a proxy that serves", WebProxy{"127.0.0.1:" + std::to_string(serving.Port()), 0, {}, {}}, {},
       At("127.0.0.2", elsewhere.Port()) + "/w.xml", ""},
      {"a SOCKS proxy, the site's own 407", WebProxy{"socks5://127.0.0.1:" + std::to_string(serving.Port()), 0, {}, {}},
       {}, At("127.0.0.2", elsewhere.Port()) + "/status/407", "", 407},
      {"an HTTP proxy's tunnel, the https site's own 407",
       WebProxy{"127.0.0.1:" + std::to_string(serving.Port()), 0, {}, {}}, {}, secureElsewhere.Url("/status/407"), "",
       407},
      {"a kind libcurl does not take, the environment's password", std::nullopt, "gopher://user:s3cret@127.0.0.1:1",
       At("127.0.0.2", 80) + "/w.xml",
       "The proxy gopher://127.0.0.1:1 cannot be reached, so nothing was asked of the data site: Couldn't connect to "
       "server: Unsupported proxy scheme for 'gopher://127.0.0.1:1'",
       0, CURLE_COULDNT_CONNECT},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const ScopedEnv http("http_proxy", row.environment), https("https_proxy", row.environment);
    WebRequest request;
    request.URL = row.url;
    request.Proxy = row.setting;
    request.ConnectSeconds = 30;
    const WebOutcome outcome = Walk(request, secureElsewhere.CertificateFile()).outcome;
    if (row.words.empty()) {
      EXPECT_EQ(outcome.Code, CURLE_OK) << outcome.Description;
      EXPECT_EQ(outcome.Status, row.status);
      EXPECT_FALSE(outcome.ProxyAsksPassword);
      continue;
    }
    EXPECT_EQ(outcome.ProxyAsksPassword, row.failure == CURLE_LOGIN_DENIED);
    EXPECT_EQ(outcome.Code, row.failure);
    EXPECT_EQ(outcome.Description, row.words);
    EXPECT_EQ(outcome.Description.find("s3cret"), std::string::npos);
  }
}

}  // namespace
