#include "ProxyChoice.h"

#include <arpa/inet.h>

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

std::optional<WebProxy> ConfiguredProxy(const NBRConfig::ConnConfig* connection) {
  if (connection == nullptr || !connection->UseProxy) return std::nullopt;
  WebProxy proxy;
  proxy.Server = connection->ProxyServer;
  const std::string port = Platform::Trim(connection->ProxyPort);
  long number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  proxy.Port = ec == std::errc() && end == port.data() + port.size() && number > 0 && number <= 65535 ? number : 0;
  proxy.Username = connection->ProxyUsername;
  proxy.Password = connection->ProxyPassword;
  return proxy;
}

std::string ProxyWords(const HopProxy& proxy) {
  std::string words = proxy.Url;
  const size_t scheme = words.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  // The last "@": a password may hold "/" or "@" written as they are.
  const size_t at = words.rfind('@');
  if (at != std::string::npos && at >= hostStart) words.erase(hostStart, at + 1 - hostStart);
  // libcurl takes the setting's port only where the address names none.
  const std::string authority = words.substr(hostStart, words.find('/', hostStart) - hostStart);
  const size_t bracket = authority.rfind(']');
  const bool namesPort = authority.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  if (proxy.Port > 0 && !namesPort) words += ":" + std::to_string(proxy.Port);
  return words;
}

}  // namespace NBRDownload
