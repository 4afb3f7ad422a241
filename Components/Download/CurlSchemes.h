#pragma once
// Limits a libcurl handle to some schemes, for its address and for every redirect. libcurl
// 7.85 and later take the schemes by name; an older one answers "unknown option" to that and
// takes a bit mask instead. A handle that took neither would fetch any scheme (file:// among
// them), so its caller must not use it.
#include <curl/curl.h>

namespace NBRDownload {

// `setopt` is curl_easy_setopt, or a pointer to it from an opened library. `names` and `mask`
// list the same schemes ("http,https" and CURLPROTO_HTTP | CURLPROTO_HTTPS). True when one of
// the two forms took, for both the address and the redirects.
template <typename Setopt>
bool LimitSchemes(Setopt setopt, CURL* handle, const char* names, long mask) {
  if (setopt(handle, CURLOPT_PROTOCOLS_STR, names) == CURLE_OK &&
      setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, names) == CURLE_OK)
    return true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return setopt(handle, CURLOPT_PROTOCOLS, mask) == CURLE_OK && setopt(handle, CURLOPT_REDIR_PROTOCOLS, mask) == CURLE_OK;
#pragma GCC diagnostic pop
}

}  // namespace NBRDownload
