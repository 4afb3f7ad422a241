// libcurl is not part of a launch: it is mapped the first time a fetch asks for it. Every
// fetch is held to http and https, or not made.
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <set>

#include "CurlLibrary.h"
#include "MappedLibraries.h"

namespace NBRClient {
namespace {

TEST(CurlLibraryTest, LibcurlIsMappedOnlyWhenAFetchFirstAsksForItAndFetchesWebSchemesOnly) {
  ASSERT_FALSE(NBRTest::IsMapped("libcurl.so")) << "something linked libcurl into the client's libraries";
  const CurlLibrary& curl = Curl("CurlLibraryTest");
  EXPECT_TRUE(NBRTest::IsMapped("libcurl.so"));
  CURL* handle = curl.EasyInit();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl.EasySetopt(handle, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  curl.EasyCleanup(handle);
  EXPECT_STREQ(curl.EasyStrerror(CURLE_OK), "No error");
  EXPECT_EQ(&Curl("again"), &curl);

  // A web get of another scheme is refused (checked in the test that opens libcurl, so that
  // no other test depends on running first).
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:9/x", "dict://127.0.0.1:9/x"}) {
    CURL* fetch = curl.EasyInit();
    ASSERT_NE(fetch, nullptr);
    EXPECT_EQ(SetWebGet(curl, fetch, url, 1, 2), "");
    EXPECT_EQ(curl.EasyPerform(fetch), CURLE_UNSUPPORTED_PROTOCOL) << url;
    curl.EasyCleanup(fetch);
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
  CurlLibrary fake;
  fake.EasySetopt = FakeSetopt;
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    fakeUnknown = row.unknown;
    fakeMasks.clear();
    const std::string refused = SetWebGet(fake, nullptr, "http://127.0.0.1:9/", 1, 2);
    EXPECT_EQ(!refused.empty(), row.refused) << refused;
    if (row.refused) {
      EXPECT_NE(refused.find("cannot be limited to http and https"), std::string::npos) << refused;
    }
    EXPECT_EQ(fakeMasks, row.masks);
  }
}

#pragma GCC diagnostic pop

}  // namespace
}  // namespace NBRClient
