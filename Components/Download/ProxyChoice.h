#pragma once
// The proxy a hop goes through, decided here and set on libcurl explicitly (libcurl then reads
// no proxy variable of its own): the program's setting for http and https, else the
// environment's, as libcurl documents its variables.
#include <optional>
#include <string>
#include <vector>

namespace NBRConfig {
struct ConnConfig;
}

namespace NBRDownload {

// The program's own proxy setting.
struct WebProxy {
  std::string Server;  // an empty one: no proxy at all for http and https
  long Port = 0;
  std::string Username;
  std::string Password;
};

struct HopProxy {
  std::string Url;  // as libcurl takes it ("p:3128", "socks5h://p:1080"); empty: none
  long Port = 0;    // the setting's; 0: the one Url names, or its scheme's own
  std::string Username;  // the setting's; the environment's stand in Url
  std::string Password;
  // libcurl looks a hop's name up here and hands the proxy the address: every kind but those
  // known to look names up themselves (http://, https://, none written, socks4a://,
  // socks5h://), so socks://, socks4://, socks5:// and any kind not known.
  bool ResolvesHere = false;
};

// The kind of proxy an address names as libcurl reads it, in lower case: the first word where
// ":/" follows it (one slash is enough), else "http".
std::string ProxyKind(const std::string& proxy);

// Whether the proxy is an HTTP one (http://, https://, none written): only such a proxy
// answers for itself, a 407 among them; a SOCKS proxy passes the site's answers on.
bool SpeaksHttp(const HopProxy& proxy);

// The proxy for a hop of `scheme` ("http") to `host` (as libcurl reads it; an IPv6 address in
// brackets). The setting, where there is one, for http and https; else `<scheme>_proxy`
// (http_proxy in lower case only: HTTP_PROXY may be set by a web server's request), then
// all_proxy, in lower case or capitals, an empty value counting as none. no_proxy (or
// NO_PROXY where no_proxy is unset) sends a host past either: "*", the host, a domain it is
// in, or for an address the address or a range holding it ("127.0.0.0/8").
HopProxy ProxyFor(const std::string& scheme, const std::string& host, const std::optional<WebProxy>& setting);

// The proxy the connection settings name where they say to use one, else none (the
// environment's then applies). The engine, the client and the catalog editor read them alike:
// a port setting that is no port number leaves the port the address names, or the kind's own,
// and the sentence saying so, with the port used, goes into `refusals` for the caller to tell
// (a blank one is silent: the settings dialog writes it).
std::optional<WebProxy> ConfiguredProxy(const NBRConfig::ConnConfig* connection,
                                        std::vector<std::string>* refusals = nullptr);

// A proxy's address as written, without the user name and password it holds (libcurl's own
// words may repeat it).
std::string WithoutSecrets(const std::string& proxyAddress);

// The proxy in words for a message: its address without a user name or password, with the
// port libcurl connects to: the one the address names, else the setting's, else libcurl's own
// for the kind (443 for https://, 1080 for the others; none for a kind libcurl refuses).
std::string ProxyWords(const HopProxy& proxy);

}  // namespace NBRDownload
