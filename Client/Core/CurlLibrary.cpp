/*
 * Opens libcurl at run time, looks up each needed function by name and hands out one table of them
 * for the rest of the run. Load does not raise a missing library or function but records it as
 * text, and Curl keeps that outcome, good or bad, in a static. A failure is therefore not retried:
 * each later call raises the same text as error 48, under its own caller's source.
 */
#include "CurlLibrary.h"

#include "Error.h"
#include "LoadableModule.h"

namespace NBRClient {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// Every member of the table is found below: a member added to it must be found here too.
static_assert(sizeof(NBRDownload::CurlApi) == 13 * sizeof(void (*)()), "find every function of CurlApi by name");

// The functions, or why the library could not be used.
struct Loaded {
  NBRDownload::CurlApi functions;
  std::string problem;
};

// A missing name leaves null in the slot, so the result has to be checked before the pointer is
// called.
template <typename Function>
bool Find(const Platform::Module& library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(Platform::ModuleSymbol(library, name));
  return into != nullptr;
}

bool FindAll(const Platform::Module& library, NBRDownload::CurlApi& f) {
  return Find(library, "curl_easy_init", f.EasyInit) && Find(library, "curl_easy_setopt", f.EasySetopt) &&
         Find(library, "curl_easy_perform", f.EasyPerform) && Find(library, "curl_easy_getinfo", f.EasyGetinfo) &&
         Find(library, "curl_easy_cleanup", f.EasyCleanup) && Find(library, "curl_easy_strerror", f.EasyStrerror) &&
         Find(library, "curl_slist_append", f.SlistAppend) && Find(library, "curl_slist_free_all", f.SlistFreeAll) &&
         Find(library, "curl_url", f.UrlNew) && Find(library, "curl_url_set", f.UrlSet) &&
         Find(library, "curl_url_get", f.UrlGet) && Find(library, "curl_url_cleanup", f.UrlCleanup) &&
         Find(library, "curl_free", f.Free);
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
  // curl_global_init stays out of the table because it is called once, below, and only after every
  // other function has been found.
  if (!Find(library, "curl_global_init", globalInit) || !FindAll(library, loaded.functions)) {
    loaded.problem = std::string("The web transfer library ") + kLibrary + " lacks a function this program needs";
    return loaded;
  }
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) loaded.problem = "The web transfer library could not start";
  return loaded;
}

}  // namespace

const NBRDownload::CurlApi& Curl(const std::string& source) {
  static const Loaded loaded = Load();
  if (!loaded.problem.empty()) Platform::Raise(48, source, loaded.problem);
  return loaded.functions;
}

}  // namespace NBRClient
