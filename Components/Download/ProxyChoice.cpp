#include "ProxyChoice.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "ConnConfig.h"
#include "Text.h"

namespace NBRDownload {

namespace {

// A variable's value; none where it is unset or empty.
const char* Variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr && *value != '\0' ? value : nullptr;
}

struct Address {
  int family = 0;
  unsigned char bytes[16] = {};
};

bool ParseAddress(const std::string& text, Address& address) {
  if (inet_pton(AF_INET6, text.c_str(), address.bytes) == 1) {
    address.family = AF_INET6;
    return true;
  }
  if (inet_pton(AF_INET, text.c_str(), address.bytes) == 1) {
    address.family = AF_INET;
    return true;
  }
  return false;
}

// Whether `entry` ("127.0.0.1", "10.0.0.0/8", "::1") names `host`, an address.
bool AddressEntryNames(const Address& host, const std::string& entry) {
  const size_t slash = entry.find('/');
  Address range;
  if (!ParseAddress(entry.substr(0, slash), range) || range.family != host.family) return false;
  const int width = host.family == AF_INET ? 32 : 128;
  int bits = width;
  if (slash != std::string::npos) {
    const std::string digits = entry.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    bits = std::atoi(digits.c_str());
    if (bits > width) return false;
  }
  const int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(host.bytes, range.bytes, static_cast<size_t>(whole)) != 0) return false;
  if (rest == 0) return true;
  const unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (host.bytes[whole] & mask) == (range.bytes[whole] & mask);
}

bool NoProxyNames(const std::string& host) {
  // An empty no_proxy is the user's word too: NO_PROXY is read only where no_proxy is unset.
  const char* list = std::getenv("no_proxy");
  if (list == nullptr) list = std::getenv("NO_PROXY");
  if (list == nullptr) return false;
  std::string name = Platform::ToLowerAscii(host);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (!name.empty() && name.back() == '.') name.pop_back();
  Address address;
  const bool isAddress = ParseAddress(name, address);
  const std::string entries = Platform::ToLowerAscii(list);
  size_t start = 0;
  while (start < entries.size()) {
    size_t end = entries.find_first_of(", \t", start);
    if (end == std::string::npos) end = entries.size();
    std::string entry = entries.substr(start, end - start);
    start = end + 1;
    if (entry == "*") return true;
    if (isAddress) {
      if (!entry.empty() && entry.front() == '[' && entry.find(']') != std::string::npos)
        entry = entry.substr(1, entry.find(']') - 1) + entry.substr(entry.find(']') + 1);
      if (AddressEntryNames(address, entry)) return true;
      continue;
    }
    if (entry.starts_with('.')) entry.erase(0, 1);
    if (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (entry == name || (name.size() > entry.size() && name.ends_with("." + entry))) return true;
  }
  return false;
}

const char* EnvironmentProxy(const std::string& scheme) {
  const char* value = Variable(scheme + "_proxy");
  if (value == nullptr && scheme != "http") value = Variable(Platform::ToUpperAscii(scheme) + "_PROXY");
  if (value == nullptr) value = Variable("all_proxy");
  if (value == nullptr) value = Variable("ALL_PROXY");
  return value;
}

// Whether libcurl looks the names of hops through `proxy` up here and hands it addresses. Only
// the kinds known to take names are trusted to: anything else (socks, socks4, socks5, a kind
// this does not know) is taken for one that resolves here.
bool ResolvesHere(const std::string& proxy) {
  const std::string kind = ProxyKind(proxy);
  return kind != "http" && kind != "https" && kind != "socks4a" && kind != "socks5h";
}

// The port libcurl connects to a proxy of `kind` on where neither the address nor the setting
// names one; 0 for a kind it refuses.
long DefaultPort(const std::string& kind) {
  if (kind == "https") return 443;
  for (const char* known : {"http", "socks", "socks4", "socks4a", "socks5", "socks5h"})
    if (kind == known) return 1080;
  return 0;
}

// A proxy's address as it may be shown: without the user name and password it holds.
struct ShownAddress {
  std::string text;
  size_t hostEnd = 0;  // where its host, and port if named, end in `text`
  bool namesPort = false;
};

ShownAddress Shown(const std::string& address) {
  ShownAddress shown{address};
  // Past the kind and its slashes, however many are written ("http:/p" is read as libcurl does).
  const size_t kind = address.find(":/");
  const size_t hostStart = kind == std::string::npos ? 0 : std::min(address.find_first_not_of('/', kind + 1), address.size());
  // The last "@": a password may hold "/" or "@" written as they are.
  const size_t at = shown.text.rfind('@');
  if (at != std::string::npos && at >= hostStart) shown.text.erase(hostStart, at + 1 - hostStart);
  shown.hostEnd = std::min(shown.text.find('/', hostStart), shown.text.size());
  const std::string host = shown.text.substr(hostStart, shown.hostEnd - hostStart);
  const size_t bracket = host.rfind(']');
  shown.namesPort = host.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  return shown;
}

// The setting's port, where it is a port number.
std::optional<long> PortNumber(const std::string& text) {
  long number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || number <= 0 || number > 65535) return std::nullopt;
  return number;
}

// Why a port setting that is no port number is not used, and the port that is.
std::string PortRefusal(const std::string& setting, const std::string& server) {
  const std::string refused = "The proxy port setting \"" + setting + "\" is not a port number";
  const std::string reached = ": the proxy is reached at " + ProxyWords({server, 0, {}, {}, false});
  if (Shown(server).namesPort) return refused + reached + ", the port its address names.";
  if (DefaultPort(ProxyKind(server)) > 0) return refused + reached + ", the default port for its kind.";
  return refused + ".";
}

}  // namespace

std::string ProxyKind(const std::string& proxy) {
  const size_t mark = proxy.find(":/");
  return mark == std::string::npos ? "http" : Platform::ToLowerAscii(proxy.substr(0, mark));
}

bool SpeaksHttp(const HopProxy& proxy) {
  const std::string kind = ProxyKind(proxy.Url);
  return kind == "http" || kind == "https";
}

HopProxy ProxyFor(const std::string& scheme, const std::string& host, const std::optional<WebProxy>& setting) {
  const std::string lower = Platform::ToLowerAscii(scheme);
  const bool web = lower == "http" || lower == "https";
  if (web && setting) {
    if (setting->Server.empty() || NoProxyNames(host)) return {};
    return {setting->Server, setting->Port, setting->Username, setting->Password, ResolvesHere(setting->Server)};
  }
  const char* proxy = EnvironmentProxy(lower);
  if (proxy == nullptr || NoProxyNames(host)) return {};
  return {proxy, 0, {}, {}, ResolvesHere(proxy)};
}

std::optional<WebProxy> ConfiguredProxy(const NBRConfig::ConnConfig* connection, std::vector<std::string>* refusals) {
  if (connection == nullptr || !connection->UseProxy) return std::nullopt;
  WebProxy proxy;
  proxy.Server = Platform::Trim(connection->ProxyServer);
  const std::string port = Platform::Trim(connection->ProxyPort);
  proxy.Port = PortNumber(port).value_or(0);
  proxy.Username = connection->ProxyUsername;
  proxy.Password = connection->ProxyPassword;
  if (refusals != nullptr && proxy.Port == 0 && !port.empty() && !proxy.Server.empty())
    refusals->push_back(PortRefusal(connection->ProxyPort, proxy.Server));
  return proxy;
}

std::string WithoutSecrets(const std::string& proxyAddress) { return Shown(proxyAddress).text; }

std::string ProxyWords(const HopProxy& proxy) {
  if (proxy.Url.empty()) return {};
  ShownAddress shown = Shown(proxy.Url);
  // libcurl takes the setting's port only where the address names none.
  const long port = proxy.Port > 0 ? proxy.Port : DefaultPort(ProxyKind(proxy.Url));
  if (!shown.namesPort && port > 0) shown.text.insert(shown.hostEnd, ":" + std::to_string(port));
  return shown.text;
}

}  // namespace NBRDownload
