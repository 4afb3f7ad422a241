#pragma once
// libcurl's functions as a table: the engine fills it with the library it links, the client
// with the library it opens on its first fetch, so that both walk their downloads' hops with
// one piece of code (HopWalk.h) without this library linking libcurl.
#include <curl/curl.h>

namespace NBRDownload {

struct CurlApi {
  CURL* (*EasyInit)() = nullptr;
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*EasyPerform)(CURL*) = nullptr;
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*EasyCleanup)(CURL*) = nullptr;
  const char* (*EasyStrerror)(CURLcode) = nullptr;
  curl_slist* (*SlistAppend)(curl_slist*, const char*) = nullptr;
  void (*SlistFreeAll)(curl_slist*) = nullptr;
  CURLU* (*UrlNew)() = nullptr;
  CURLUcode (*UrlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
  CURLUcode (*UrlGet)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
  void (*UrlCleanup)(CURLU*) = nullptr;
  void (*Free)(void*) = nullptr;
};

// The table of the libcurl a program links; only for code that links it.
inline CurlApi LinkedCurlApi() {
  CurlApi api;
  api.EasyInit = &curl_easy_init;
  api.EasySetopt = &curl_easy_setopt;
  api.EasyPerform = &curl_easy_perform;
  api.EasyGetinfo = &curl_easy_getinfo;
  api.EasyCleanup = &curl_easy_cleanup;
  api.EasyStrerror = &curl_easy_strerror;
  api.SlistAppend = &curl_slist_append;
  api.SlistFreeAll = &curl_slist_free_all;
  api.UrlNew = &curl_url;
  api.UrlSet = &curl_url_set;
  api.UrlGet = &curl_url_get;
  api.UrlCleanup = &curl_url_cleanup;
  api.Free = &curl_free;
  return api;
}

}  // namespace NBRDownload
