#include "ThisMachine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Text.h"

namespace NBRDownload {

namespace {

// An address a test names as another machine's: every test site is on loopback. Set only by
// tests (tests/support/EngineSeams.h).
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

// The host without the brackets of an IPv6 address, its zone and a final dot ("localhost.").
std::string Bare(const std::string& host) {
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (const size_t zone = name.find('%'); zone != std::string::npos && name.find(':') != std::string::npos)
    name.resize(zone);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// One look-up on a thread of its own, so that a resolver that never answers holds only that
// thread: the waiter gives up at its bound or its cancel.
struct LookUp {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::vector<sockaddr_storage> addresses;
};

// The addresses `name` resolves to here; nothing where `cancel` was set first. None where it
// did not resolve within `limit`.
std::optional<std::vector<sockaddr_storage>> Resolve(const std::string& name, std::chrono::milliseconds limit,
                                                     const std::atomic<bool>& cancel) {
  auto lookUp = std::make_shared<LookUp>();
  try {
    std::thread([lookUp, name] {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      std::vector<sockaddr_storage> addresses;
      if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
          sockaddr_storage address{};
          std::memcpy(&address, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof address));
          addresses.push_back(address);
        }
        freeaddrinfo(found);
      }
      const std::lock_guard<std::mutex> held(lookUp->lock);
      lookUp->addresses = std::move(addresses);
      lookUp->finished = true;
      lookUp->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::vector<sockaddr_storage>{};  // no thread to be had: judged as a name that does not resolve
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> held(lookUp->lock);
  while (!lookUp->finished) {
    if (cancel.load()) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::vector<sockaddr_storage>{};
    lookUp->done.wait_for(held, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(100)));
  }
  if (cancel.load()) return std::nullopt;
  return lookUp->addresses;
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

bool IsAddressLiteral(const std::string& host) {
  sockaddr_storage literal {};
  return LiteralAddress(Bare(host), literal);
}

HostPlace PlaceAsWritten(const std::string& host) {
  const std::string name = Bare(host);
  sockaddr_storage literal {};
  if (LiteralAddress(name, literal)) {
    const auto* address = reinterpret_cast<const sockaddr*>(&literal);
    return {AddressText(address), OnThisMachine(address), {}};
  }
  // A .localhost name is loopback by its name alone, whatever a resolver makes of it.
  const std::string lower = Platform::ToLowerAscii(name);
  return {host, lower == "localhost" || (lower.size() > 10 && lower.ends_with(".localhost")), {}};
}

std::optional<HostPlace> PlaceOf(const std::string& host, std::chrono::milliseconds limit, const std::atomic<bool>& cancel) {
  const HostPlace written = PlaceAsWritten(host);
  if (IsAddressLiteral(host)) return written;
  const std::optional<std::vector<sockaddr_storage>> addresses = Resolve(Bare(host), limit, cancel);
  if (!addresses) return std::nullopt;
  HostPlace place = written;
  bool named = false;  // by the address it leads to here
  for (const sockaddr_storage& address : *addresses) {
    const auto* a = reinterpret_cast<const sockaddr*>(&address);
    place.Resolved.push_back(AddressText(a));
    if (!named && OnThisMachine(a)) {
      place.Address = place.Resolved.back();
      place.OnThisMachine = named = true;
    }
  }
  return place;
}

}  // namespace NBRDownload
