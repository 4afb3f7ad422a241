#include "ThisMachine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

#include "Text.h"

namespace NBRDLE {

namespace {

// An address a test names as another machine's: every test site is on loopback. Set only by
// the test build of the engine (tests/support/EngineSeams.h).
std::string& ElsewhereForTesting() {
  static std::string address;
  return address;
}

// `text` as an address: IPv6, or IPv4 in every form inet_aton and so the resolver take
// (2130706433, 0x7f.1, 0177.0.0.1, 127.1).
bool LiteralAddress(const std::string& text, sockaddr_storage& address) {
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    return true;
  }
  if (inet_aton(text.c_str(), &v4->sin_addr) != 0) {
    v4->sin_family = AF_INET;
    return true;
  }
  return false;
}

}  // namespace

void SetElsewhereForTesting(std::string address) { ElsewhereForTesting() = std::move(address); }

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

// A connection to `given` reaches this machine when its address is a loopback or unspecified
// one (0.0.0.0 reaches loopback too), or one of this machine's own interfaces. An IPv4-mapped
// IPv6 address (::ffff:a.b.c.d) reaches the IPv4 address it holds, and is judged as that.
bool OnThisMachine(const sockaddr* given) {
  sockaddr_in unmapped {};
  const sockaddr* address = given;
  if (given->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(given)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      unmapped.sin_family = AF_INET;
      std::memcpy(&unmapped.sin_addr, a.s6_addr + 12, sizeof unmapped.sin_addr);
      address = reinterpret_cast<const sockaddr*>(&unmapped);
    }
  }
  const std::string text = AddressText(address);
  if (!ElsewhereForTesting().empty() && text == ElsewhereForTesting()) return false;
  if (address->sa_family == AF_INET) {
    const std::uint32_t host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    if ((host >> 24) == 127 || host == INADDR_ANY) return true;
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
  } else {
    return false;
  }
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool own = false;
  for (const ifaddrs* i = interfaces; i != nullptr && !own; i = i->ifa_next)
    own = i->ifa_addr != nullptr && i->ifa_addr->sa_family == address->sa_family && AddressText(i->ifa_addr) == text;
  freeifaddrs(interfaces);
  return own;
}

HostPlace PlaceOf(const std::string& host) {
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (const size_t zone = name.find('%'); zone != std::string::npos && name.find(':') != std::string::npos)
    name.resize(zone);
  if (!name.empty() && name.back() == '.') name.pop_back();  // "localhost.", fully qualified
  sockaddr_storage literal {};
  if (LiteralAddress(name, literal)) {
    const auto* address = reinterpret_cast<const sockaddr*>(&literal);
    return {AddressText(address), OnThisMachine(address)};
  }
  // A .localhost name is loopback by its name alone, whatever a resolver makes of it.
  const std::string lower = Platform::ToLowerAscii(name);
  const bool loopbackName = lower == "localhost" || (lower.size() > 10 && lower.ends_with(".localhost"));
  HostPlace place{host, loopbackName};
  addrinfo hints {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return place;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (OnThisMachine(a->ai_addr)) {
      place = {AddressText(a->ai_addr), true};
      break;
    }
  }
  freeaddrinfo(found);
  return place;
}

}  // namespace NBRDLE
