#pragma once
// Whether an address or a host is this machine: a data site elsewhere may not lead a download
// to this machine's own services, whether it connects to them itself or through a proxy.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace NBRDownload {

// The address in words ("127.0.0.1", "::1"); empty for another family.
std::string AddressText(const sockaddr* address);

// Whether a connection to `address` reaches this machine (a loopback, unspecified or own
// interface address, an IPv4-mapped one judged as the IPv4 address it holds).
bool OnThisMachine(const sockaddr* address);

// Where the host of an address is (a name, an IPv4 address in any form the resolver takes, a
// bracketed IPv6 one): the address in words, or the host as written where it is a name, and
// whether it is this machine's.
struct HostPlace {
  std::string Address;
  bool OnThisMachine = false;
  std::vector<std::string> Resolved;  // what a look-up of a name gave, in words
};

// Whether the host is an address as written (any form the resolver takes), not a name.
bool IsAddressLiteral(const std::string& host);

// As written alone: a literal address of this machine, "localhost" or a ".localhost" name.
HostPlace PlaceAsWritten(const std::string& host);

// As written and, for a name, as this machine resolves it within `limit`: a name that does
// not resolve by then is given as written. Nothing where `cancel` was set meanwhile, which is
// seen within a tenth of a second.
std::optional<HostPlace> PlaceOf(const std::string& host, std::chrono::milliseconds limit,
                                 const std::atomic<bool>& cancel);

}  // namespace NBRDownload
