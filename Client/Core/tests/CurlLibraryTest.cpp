// libcurl is not part of a launch: it is mapped the first time a fetch asks for it, with every
// function the download component's walk needs. Every fetch is held to http and https.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <map>
#include <set>

#include "CurlLibrary.h"
#include "CurlSchemes.h"
#include "MappedLibraries.h"
#include "WebGet.h"

namespace NBRClient {
namespace {

// Taken as the program starts, before any test (a picture test fetches too) opens libcurl.
const bool kMappedAtLaunch = NBRTest::IsMapped("libcurl.so");

TEST(CurlLibraryTest, LibcurlIsMappedOnlyWhenAFetchFirstAsksForItAndFetchesWebSchemesOnly) {
  EXPECT_FALSE(kMappedAtLaunch) << "something linked libcurl into the client's libraries";
  const NBRDownload::CurlApi& curl = Curl("CurlLibraryTest");
  EXPECT_TRUE(NBRTest::IsMapped("libcurl.so"));
  const struct {
    const char* name;
    const void* function;
  } functions[] = {
      {"EasyInit", reinterpret_cast<const void*>(curl.EasyInit)},
      {"EasySetopt", reinterpret_cast<const void*>(curl.EasySetopt)},
      {"EasyPerform", reinterpret_cast<const void*>(curl.EasyPerform)},
      {"EasyGetinfo", reinterpret_cast<const void*>(curl.EasyGetinfo)},
      {"EasyCleanup", reinterpret_cast<const void*>(curl.EasyCleanup)},
      {"EasyStrerror", reinterpret_cast<const void*>(curl.EasyStrerror)},
      {"SlistAppend", reinterpret_cast<const void*>(curl.SlistAppend)},
      {"SlistFreeAll", reinterpret_cast<const void*>(curl.SlistFreeAll)},
      {"UrlNew", reinterpret_cast<const void*>(curl.UrlNew)},
      {"UrlSet", reinterpret_cast<const void*>(curl.UrlSet)},
      {"UrlGet", reinterpret_cast<const void*>(curl.UrlGet)},
      {"UrlCleanup", reinterpret_cast<const void*>(curl.UrlCleanup)},
      {"Free", reinterpret_cast<const void*>(curl.Free)},
  };
  for (const auto& f : functions) EXPECT_NE(f.function, nullptr) << f.name;
  EXPECT_STREQ(curl.EasyStrerror(CURLE_OK), "No error");
  EXPECT_EQ(&Curl("again"), &curl);

  // A fetch of another scheme is refused by the walk before anything is asked.
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:9/x", "dict://127.0.0.1:9/x"}) {
    WebGetRequest request;
    request.Walk.URL = url;
    request.MaxBytes = 1000;
    const std::atomic<bool> never{false};
    const WebGetReply reply = WebGet(curl, request, never);
    EXPECT_EQ(reply.Outcome.Code, CURLE_UNSUPPORTED_PROTOCOL) << url << ": " << reply.Outcome.Description;
    EXPECT_TRUE(reply.Body.empty()) << url;
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#ifdef __clang__
// The fake has libcurl's own signature, whose last named parameter is an enum: clang warns of
// va_start after an enum, which is passed as an int on every ABI libcurl itself relies on.
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// A libcurl that answers "unknown option" to the options of `fakeUnknown`, and notes the scheme
// masks it is given.
std::set<CURLoption> fakeUnknown;
std::map<CURLoption, long> fakeMasks;

CURLcode FakeSetopt(CURL*, CURLoption option, ...) {
  if (fakeUnknown.count(option) != 0) return CURLE_UNKNOWN_OPTION;
  if (option == CURLOPT_PROTOCOLS || option == CURLOPT_REDIR_PROTOCOLS) {
    va_list args;
    va_start(args, option);
    fakeMasks[option] = va_arg(args, long);
    va_end(args);
  }
  return CURLE_OK;
}

// The scheme limit every walk sets (CurlSchemes.h), on libcurl's older forms.
TEST(CurlLibraryTest, AnOlderLibcurlIsHeldToWebSchemesByMaskAndOneThatTakesNeitherFetchesNothing) {
  const long web = CURLPROTO_HTTP | CURLPROTO_HTTPS;
  const struct {
    const char* what;
    std::set<CURLoption> unknown;
    bool refused;
    std::map<CURLoption, long> masks;
  } table[] = {
      {"7.85 or later", {}, false, {}},
      {"older: no scheme names", {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}, false,
       {{CURLOPT_PROTOCOLS, web}, {CURLOPT_REDIR_PROTOCOLS, web}}},
      {"no names for redirects", {CURLOPT_REDIR_PROTOCOLS_STR}, false,
       {{CURLOPT_PROTOCOLS, web}, {CURLOPT_REDIR_PROTOCOLS, web}}},
      {"neither form", {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_PROTOCOLS}, true, {}},
      {"neither form for redirects", {CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS}, true,
       {{CURLOPT_PROTOCOLS, web}}},
  };

  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    fakeUnknown = row.unknown;
    fakeMasks.clear();
    EXPECT_EQ(!NBRDownload::LimitSchemes(FakeSetopt, nullptr, "http,https"), row.refused);
    EXPECT_EQ(fakeMasks, row.masks);
  }
}

#pragma GCC diagnostic pop

}  // namespace
}  // namespace NBRClient
