#pragma once
// Whether an address or a host is this machine: a data site elsewhere may not lead the engine
// to this machine's own services, whether it connects to them itself or through a proxy.
#include <sys/socket.h>

#include <string>

namespace NBRDLE {

// The address in words ("127.0.0.1", "::1"); empty for another family.
std::string AddressText(const sockaddr* address);

// Whether a connection to `address` reaches this machine (a loopback, unspecified or own
// interface address, an IPv4-mapped one judged as the IPv4 address it holds).
bool OnThisMachine(const sockaddr* address);

// Where the host of an address (as the address writes it: a name, an IPv4 address in any form
// the resolver takes, a bracketed IPv6 one) is: the address in words and whether it is this
// machine's. Judged as written and as this machine resolves it; a name of another machine (or
// one this machine cannot resolve) is given as written.
struct HostPlace {
  std::string Address;
  bool OnThisMachine = false;
};
HostPlace PlaceOf(const std::string& host);

}  // namespace NBRDLE
