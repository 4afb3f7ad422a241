// The walk with the linked libcurl and real peers: a deadline holds for the whole walk, the
// look-ups it makes included, and a proxy that answers 407 is told as the proxy asking for a
// password, while a site's own 407 through a SOCKS proxy or an HTTP proxy's tunnel stays the
// site's. This program answers its own look-ups through the resolver stand-in built into it
// (names the test lists; every other name, and all while NBR_TEST_RESOLVE is unset, the real
// resolver's). The handle the walk was given keeps no list the walk freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
// certificates in `trusted` where that is given. Where `given`, the whole walk has that long
// from where the client starts its bound, once the handle is made and set up (the first
// handle of a process also sets libcurl up, which no bound counts), and `took` counts from
// there too.
Walked Walk(WebRequest request, const std::filesystem::path& trusted = {},
            std::optional<Clock::duration> given = std::nullopt) {
  static const NBRDownload::CurlApi curl = NBRDownload::LinkedCurlApi();
  CURL* handle = curl.EasyInit();
  curl.EasySetopt(handle, CURLOPT_CONNECTTIMEOUT, request.ConnectSeconds);
  curl.EasySetopt(handle, CURLOPT_TIMEOUT, request.ConnectSeconds);
  if (!trusted.empty()) curl.EasySetopt(handle, CURLOPT_CAINFO, trusted.c_str());
  const std::atomic<bool> never{false};
  const auto started = Clock::now();
  if (given) request.Deadline = started + *given;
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
    const Walked walked = Walk(request, {}, kGiven);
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

// The lists last set on a handle through the linked libcurl, by option, and the options ever
// set to a list.
std::map<CURLoption, const void*> g_listSet;
std::set<CURLoption> g_listGiven;

CURLcode RecordingSetopt(CURL* handle, CURLoption option, ...) {
  va_list value;
  va_start(value, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = curl_easy_setopt(handle, option, va_arg(value, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    code = curl_easy_setopt(handle, option, va_arg(value, curl_off_t));
  } else {
    void* pointer = va_arg(value, void*);
    if (option == CURLOPT_RESOLVE || option == CURLOPT_CONNECT_TO || option == CURLOPT_HTTPHEADER)
    {
      g_listSet[option] = pointer;
      if (pointer != nullptr) g_listGiven.insert(option);
    }
    code = curl_easy_setopt(handle, option, pointer);
  }
  va_end(value);
  return code;
}

// After a walk that set all three of its lists on the handle (the headers, a judged name's
// addresses, an ftp hop's address for both its connections), the handle points at none of
// them: its owner may use it again, and libcurl would read the lists the walk freed.
TEST(HopWalkTest, TheHandleKeepsNoListTheWalkFreed) {
  SilentNameAround around;
  around.resolver.Answer("named.test", {"127.0.0.2"});
  around.resolver.Answer("files.test", {"127.0.0.2"});
  FtpPeerWay way;
  way.address = "127.0.0.2";
  FtpPeer ftp(around.site.Path(), "anonymous", "", way);
  const std::string file = "ftp://files.test:" + std::to_string(ftp.Port()) + "/w.xml";
  WebRequest request;
  request.URL = Redirect(around.Site(), Redirect(around.Site("named.test"), file));
  request.Protocols = "http,https,ftp";
  // A SOCKS proxy that takes addresses, for the http hops by the setting, the ftp one by ftp_proxy.
  request.Proxy = WebProxy{"socks5://" + around.ProxyAt(), 0, {}, {}};
  const ScopedEnv ftpProxy("ftp_proxy", "socks5://" + around.ProxyAt()), allProxy("all_proxy", std::nullopt);
  request.HeaderLines = {"X-Feed: storms"};
  request.ConnectSeconds = 30;

  NBRDownload::CurlApi curl = NBRDownload::LinkedCurlApi();
  curl.EasySetopt = &RecordingSetopt;
  g_listSet.clear();
  g_listGiven.clear();
  CURL* handle = curl.EasyInit();
  const std::atomic<bool> never{false};
  std::string body;
  NBRDownload::WebSinks sinks;
  sinks.Body = [&body](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  };
  const WebOutcome outcome = NBRDownload::WalkHops(curl, handle, request, sinks, never);
  curl.EasyCleanup(handle);
  EXPECT_EQ(outcome.Code, CURLE_OK) << outcome.Description;
  EXPECT_EQ(outcome.Redirects, 2);
  EXPECT_EQ(body, "<warnings/>");
  for (const CURLoption option : {CURLOPT_RESOLVE, CURLOPT_CONNECT_TO, CURLOPT_HTTPHEADER}) {
    SCOPED_TRACE(option);
    ASSERT_TRUE(g_listGiven.contains(option)) << "the walk never set a list";
    EXPECT_EQ(g_listSet[option], nullptr);
  }
}

}  // namespace
