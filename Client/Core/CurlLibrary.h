#pragma once
// libcurl, opened on the first fetch from the web instead of linked: the client itself fetches
// only map legends and the version file, and a linked libcurl brings some twenty more
// libraries (TLS, Kerberos, LDAP, SSH) and about 7 MB into every launch.
#include <curl/curl.h>

#include <string>

namespace NBRClient {

struct CurlLibrary {
  CURL* (*EasyInit)() = nullptr;
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*EasyPerform)(CURL*) = nullptr;
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*EasyCleanup)(CURL*) = nullptr;
  const char* (*EasyStrerror)(CURLcode) = nullptr;
};

// libcurl's functions, the library opened and started on the first call. Call it first on the
// window thread: starting libcurl is not safe beside other threads. Raises error 48 with the
// given source when libcurl cannot be loaded.
const CurlLibrary& Curl(const std::string& source);

// What every fetch of the client sets: the address, http and https only (redirects too), at
// most five redirects, no signals, and the time limits in seconds. Gives why the handle must
// not fetch when this libcurl could not be held to http and https; empty when it may.
[[nodiscard]] std::string SetWebGet(const CurlLibrary& curl, CURL* handle, const std::string& url, long connectSeconds,
                                    long totalSeconds);

}  // namespace NBRClient
