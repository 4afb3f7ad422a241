#include "CurlLibrary.h"

#include "CurlSchemes.h"
#include "Error.h"
#include "LoadableModule.h"

namespace NBRClient {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// The functions, or why the library could not be used.
struct Loaded {
  CurlLibrary functions;
  std::string problem;
};

template <typename Function>
bool Find(const Platform::Module& library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(Platform::ModuleSymbol(library, name));
  return into != nullptr;
}

Loaded Load() {
  Loaded loaded;
  // Never closed: libcurl's global state must not outlive its code.
  const Platform::Module library = Platform::OpenModule(kLibrary);
  if (!library.handle) {
    loaded.problem = std::string("The web transfer library ") + kLibrary + " cannot be loaded: " + library.failure;
    return loaded;
  }
  CURLcode (*globalInit)(long) = nullptr;
  CurlLibrary& f = loaded.functions;
  if (!Find(library, "curl_global_init", globalInit) || !Find(library, "curl_easy_init", f.EasyInit) ||
      !Find(library, "curl_easy_setopt", f.EasySetopt) || !Find(library, "curl_easy_perform", f.EasyPerform) ||
      !Find(library, "curl_easy_getinfo", f.EasyGetinfo) || !Find(library, "curl_easy_cleanup", f.EasyCleanup) ||
      !Find(library, "curl_easy_strerror", f.EasyStrerror)) {
    loaded.problem = std::string("The web transfer library ") + kLibrary + " lacks a function this program needs";
    return loaded;
  }
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) loaded.problem = "The web transfer library could not start";
  return loaded;
}

}  // namespace

const CurlLibrary& Curl(const std::string& source) {
  static const Loaded loaded = Load();
  if (!loaded.problem.empty()) Platform::Raise(48, source, loaded.problem);
  return loaded.functions;
}

std::string SetWebGet(const CurlLibrary& curl, CURL* handle, const std::string& url, long connectSeconds,
                      long totalSeconds) {
  if (!NBRDownload::LimitSchemes(curl.EasySetopt, handle, "http,https"))
    return "The web transfer library cannot be limited to http and https; nothing is fetched.";
  curl.EasySetopt(handle, CURLOPT_URL, url.c_str());
  curl.EasySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl.EasySetopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl.EasySetopt(handle, CURLOPT_CONNECTTIMEOUT, connectSeconds);
  curl.EasySetopt(handle, CURLOPT_TIMEOUT, totalSeconds);
  curl.EasySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  return {};
}

}  // namespace NBRClient
