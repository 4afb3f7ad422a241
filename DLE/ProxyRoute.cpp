#include "ProxyRoute.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "Text.h"

namespace NBRDLE {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  std::string value = text;
  curl_free(text);
  return value;
}

bool IsAddress(const std::string& host) {
  in_addr ignored {};
  return host.starts_with('[') || inet_aton(host.c_str(), &ignored) != 0;
}

// Whether the no_proxy list surely names `host`: "*", the host itself, or (for a name) a domain
// it is in; an entry of another form (an address range) names none here.
bool NoProxyNames(const std::string& host) {
  const char* list = std::getenv("no_proxy");
  if (list == nullptr) list = std::getenv("NO_PROXY");
  if (list == nullptr) return false;
  if (Platform::Trim(list) == "*") return true;
  std::string name = Platform::ToLowerAscii(host);
  const bool address = IsAddress(name);
  if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
  const std::string entries = Platform::ToLowerAscii(list);
  size_t start = 0;
  while (start < entries.size()) {
    size_t end = entries.find_first_of(", \t", start);
    if (end == std::string::npos) end = entries.size();
    std::string entry = entries.substr(start, end - start);
    start = end + 1;
    if (entry.starts_with('.')) entry.erase(0, 1);
    if (entry.empty()) continue;
    if (entry == name) return true;
    if (!address && name.size() > entry.size() && name.ends_with("." + entry)) return true;
  }
  return false;
}

}  // namespace

std::optional<UrlParts> PartsOf(const std::string& from, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, from.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  // As libcurl takes a redirect's target: relative to the address it came from, spaces and
  // other bytes an address may not hold encoded.
  if (!location.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return std::nullopt;
  UrlParts parts{Platform::ToLowerAscii(Part(url.get(), CURLUPART_SCHEME)), Part(url.get(), CURLUPART_HOST)};
  if (parts.Host.empty()) return std::nullopt;
  return parts;
}

bool ThroughProxy(const UrlParts& url, const std::optional<std::string>& programProxy) {
  if (programProxy && programProxy->empty()) return false;
  if (NoProxyNames(url.Host)) return false;
  if (programProxy) return true;
  const std::string scheme = url.Scheme;
  for (const std::string& name : {scheme + "_proxy", Platform::ToUpperAscii(scheme) + "_PROXY", std::string("all_proxy"),
                                   std::string("ALL_PROXY")}) {
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace NBRDLE
