#pragma once
// A resolved UDP address and port, compared by value.
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace NBRDownload {

class UdpEndpoint {
 public:
  UdpEndpoint() = default;
  UdpEndpoint(const sockaddr* address, socklen_t length);

  // The first address the resolver gives for `host` (a name or a numeric address), so both
  // ends that resolve the same settings meet on the same address. Raises error 5 when the
  // host does not resolve or the port is outside 0..65535.
  static UdpEndpoint Resolve(std::string_view host, std::int64_t port);

  std::string Host() const;  // numeric form
  std::uint16_t Port() const;
  int Family() const { return reinterpret_cast<const sockaddr*>(&storage_)->sa_family; }
  bool IsLoopback() const;
  bool Valid() const { return length_ != 0; }

  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t Length() const { return length_; }

  bool operator==(const UdpEndpoint& other) const;

 private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

}  // namespace NBRDownload
