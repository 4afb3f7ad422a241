#pragma once
// Whether libcurl fetches an address through a proxy. Its connections then all go to the
// proxy, so where a redirect leads can be judged only by the address it names.
#include <optional>
#include <string>

namespace NBRDLE {

struct UrlParts {
  std::string Scheme;  // lower case, "http"
  std::string Host;    // as libcurl reads it; an IPv6 address in brackets
};

// The scheme and host of `location` read as libcurl reads a redirect to it from `from` (of
// `from` itself when `location` is empty); nothing where it cannot be read.
std::optional<UrlParts> PartsOf(const std::string& from, const std::string& location = {});

// Whether libcurl fetches `url` through a proxy: the program's own (`programProxy`, an empty
// one turning every proxy off) or one the environment names for its scheme, unless no_proxy (or
// NO_PROXY where no_proxy is unset) names its host. In doubt yes: no_proxy is taken to name a
// host only as every libcurl reads it ("*", the host, a domain of a name), and HTTP_PROXY, which
// libcurl leaves to other programs, counts.
bool ThroughProxy(const UrlParts& url, const std::optional<std::string>& programProxy);

}  // namespace NBRDLE
