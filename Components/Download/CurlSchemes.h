#pragma once
// Limits a libcurl handle to some schemes, for its address and for every redirect. libcurl
// 7.85 and later take the schemes by name; an older one answers "unknown option" to that and
// takes a bit mask instead. A handle that took neither would fetch any scheme (file:// among
// them), so its caller must not use it.
#include <curl/curl.h>

#include <string_view>

namespace NBRDownload {

// `setopt` is curl_easy_setopt, or a pointer to it from an opened library; `names` lists the
// schemes as libcurl takes them ("http,https"; of the names, http, https and ftp have a bit
// in the older mask). True when one of the two forms took, for the address and the redirects.
template <typename Setopt>
bool LimitSchemes(Setopt setopt, CURL* handle, const char* names) {
  if (setopt(handle, CURLOPT_PROTOCOLS_STR, names) == CURLE_OK &&
      setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, names) == CURLE_OK)
    return true;
  long mask = 0;
  std::string_view rest(names);
  while (!rest.empty()) {
    const std::string_view name = rest.substr(0, rest.find(','));
    rest.remove_prefix(name.size() < rest.size() ? name.size() + 1 : rest.size());
    mask |= name == "http" ? CURLPROTO_HTTP : name == "https" ? CURLPROTO_HTTPS : name == "ftp" ? CURLPROTO_FTP : 0;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return mask != 0 && setopt(handle, CURLOPT_PROTOCOLS, mask) == CURLE_OK &&
         setopt(handle, CURLOPT_REDIR_PROTOCOLS, mask) == CURLE_OK;
#pragma GCC diagnostic pop
}

}  // namespace NBRDownload
