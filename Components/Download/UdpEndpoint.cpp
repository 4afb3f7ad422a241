/*
 * Keeps a socket address of either IP family in one storage block and reads it through the family
 * stored there. Addresses come from a caller's sockaddr or from the resolver, and both go through
 * the copying constructor. Text, port, loopback test and comparison branch on the family, giving
 * an empty, zero or false result for one that is neither IPv4 nor IPv6.
 */
#include "UdpEndpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "Error.h"

namespace NBRDownload {

UdpEndpoint::UdpEndpoint(const sockaddr* address, socklen_t length) {
  // Cut to the storage so that the copy cannot run past it; a length of 0 leaves the endpoint not
  // Valid.
  if (length > sizeof(storage_)) length = sizeof(storage_);
  std::memcpy(&storage_, address, length);
  length_ = length;
}

UdpEndpoint UdpEndpoint::Resolve(std::string_view host, std::int64_t port) {
  if (port < 0 || port > 65535)
    Platform::Raise(Platform::InvalidArgument, "NBRDownload.UdpEndpoint", "UDP port out of range: " + std::to_string(port));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // getaddrinfo needs a terminated string, which a string_view does not promise.
  const std::string name(host.empty() ? "localhost" : std::string(host));
  const int rc = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || found == nullptr)
    Platform::Raise(Platform::InvalidArgument, "NBRDownload.UdpEndpoint",
                    "Cannot resolve host \"" + name + "\": " + gai_strerror(rc));
  // Copied before the list is freed, since ai_addr points into it.
  UdpEndpoint endpoint(found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  return endpoint;
}

std::string UdpEndpoint::Host() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (Family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, text, sizeof(text));
  } else if (Family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, text, sizeof(text));
  }
  return text;
}

std::uint16_t UdpEndpoint::Port() const {
  if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

bool UdpEndpoint::IsLoopback() const {
  if (Family() == AF_INET) {
    const std::uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr.s_addr);
    return (a >> 24) == 127;
  }
  if (Family() == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

// Only family, port and address count, so IPv6 endpoints that differ in flow label or scope are
// equal. Two default endpoints are unequal, as their family is neither of the two.
bool UdpEndpoint::operator==(const UdpEndpoint& other) const {
  if (Family() != other.Family()) return false;
  if (Family() == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&storage_);
    const auto* b = reinterpret_cast<const sockaddr_in*>(&other.storage_);
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
  }
  if (Family() == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage_);
    const auto* b = reinterpret_cast<const sockaddr_in6*>(&other.storage_);
    return a->sin6_port == b->sin6_port && std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof(in6_addr)) == 0;
  }
  return false;
}

}  // namespace NBRDownload
