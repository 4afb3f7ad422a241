#pragma once
// A non-blocking POSIX datagram socket: one text per datagram, with the sender's endpoint.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "UdpEndpoint.h"

namespace NBRDownload {

class UdpPort {
 public:
  struct Datagram {
    std::string Text;
    UdpEndpoint Sender;
  };

  // A socket for talking to `peer` from a port the system assigns; on the loopback
  // interface only when the peer is a loopback address.
  static UdpPort ForPeer(const UdpEndpoint& peer);
  // A socket bound to `local` (raises error 5 when the address is taken).
  // Raises kAddressInUse when another socket holds that port, error 5 for other failures.
  static UdpPort BoundTo(const UdpEndpoint& local);
  // The error number of an address in use, kept apart from every other socket failure (error 5):
  // the engine moves to another port on it.
  static constexpr int kAddressInUse = 10048;

  UdpPort(UdpPort&& other) noexcept;
  UdpPort& operator=(UdpPort&& other) noexcept;
  UdpPort(const UdpPort&) = delete;
  UdpPort& operator=(const UdpPort&) = delete;
  ~UdpPort();

  // From now on only datagrams from `peer` are taken in: the system drops those of anybody
  // else before they can fill the receive buffer.
  void HearOnly(const UdpEndpoint& peer);

  // Asks the system for a receive buffer of `bytes` (it gives at most what its limit allows),
  // so that a burst of datagrams waits instead of being dropped.
  void WidenReceiveBuffer(int bytes);

  // Sends one datagram; raises error 5 when the system refuses it.
  void SendTo(const UdpEndpoint& to, std::string_view text);
  // The next waiting datagram, or nothing when none waits.
  std::optional<Datagram> Receive();
  // Sleeps until a datagram waits or `timeout` has passed.
  bool WaitReadable(std::chrono::milliseconds timeout) const;

  int Descriptor() const { return fd_; }
  UdpEndpoint LocalEndpoint() const;

 private:
  explicit UdpPort(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string buffer_;  // one datagram's room, kept: a flood is read without an allocation each
};

}  // namespace NBRDownload
