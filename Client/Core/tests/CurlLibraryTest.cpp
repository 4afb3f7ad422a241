// libcurl is not part of a launch: it is mapped the first time a fetch asks for it.
#include <gtest/gtest.h>

#include "CurlLibrary.h"
#include "MappedLibraries.h"

namespace NBRClient {
namespace {

TEST(CurlLibraryTest, LibcurlIsMappedOnlyWhenAFetchFirstAsksForIt) {
  ASSERT_FALSE(NBRTest::IsMapped("libcurl.so")) << "something linked libcurl into the client's libraries";
  const CurlLibrary& curl = Curl("CurlLibraryTest");
  EXPECT_TRUE(NBRTest::IsMapped("libcurl.so"));
  CURL* handle = curl.EasyInit();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl.EasySetopt(handle, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  curl.EasyCleanup(handle);
  EXPECT_STREQ(curl.EasyStrerror(CURLE_OK), "No error");
  EXPECT_EQ(&Curl("again"), &curl);
}

}  // namespace
}  // namespace NBRClient
