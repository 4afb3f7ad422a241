/*
 * Wraps one non-blocking datagram socket, owned by the object and closed with it. A port is made
 * either to talk to a peer, on a number the system picks, or bound to a given endpoint; it then
 * sends texts and hands out waiting datagrams with their senders. Receive does not sleep, so a
 * caller that wants to wait calls WaitReadable first.
 */
#include "UdpPort.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Envelope.h"
#include "Error.h"

namespace NBRDownload {

namespace {
constexpr char kUdpPortSource[] = "NBRDownload.UdpPort";

// Takes its reason from errno, so it must run before another call overwrites that.
[[noreturn]] void Fail(const std::string& what) {
  Platform::Raise(Platform::InvalidArgument, kUdpPortSource, what + ": " + std::strerror(errno));
}

int NewSocket(int family) {
  const int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("Cannot create a UDP socket");
  return fd;
}
}  // namespace

UdpPort UdpPort::ForPeer(const UdpEndpoint& peer) {
  // The object owns the descriptor before bind is tried, so an exception from there on closes it.
  UdpPort port(NewSocket(peer.Family()));
  // The port number stays 0, which makes bind pick a free one.
  sockaddr_storage local{};
  socklen_t length = 0;
  if (peer.Family() == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&local);
    a->sin6_family = AF_INET6;
    a->sin6_addr = peer.IsLoopback() ? in6addr_loopback : in6addr_any;
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&local);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(peer.IsLoopback() ? INADDR_LOOPBACK : INADDR_ANY);
    length = sizeof(sockaddr_in);
  }
  if (bind(port.fd_, reinterpret_cast<sockaddr*>(&local), length) != 0) Fail("Cannot bind a UDP socket");
  return port;
}

UdpPort UdpPort::BoundTo(const UdpEndpoint& local) {
  UdpPort port(NewSocket(local.Family()));
  if (bind(port.fd_, local.Address(), local.Length()) != 0) {
    // Saved first, since building the text may change errno.
    const int err = errno;
    const std::string what = "Cannot bind UDP " + local.Host() + ":" + std::to_string(local.Port()) + ": ";
    Platform::Raise(err == EADDRINUSE ? kAddressInUse : Platform::InvalidArgument, kUdpPortSource, what + std::strerror(err));
  }
  return port;
}

UdpPort::UdpPort(UdpPort&& other) noexcept : fd_(other.fd_), buffer_(std::move(other.buffer_)) { other.fd_ = -1; }

UdpPort& UdpPort::operator=(UdpPort&& other) noexcept {
  // Assigning to itself would otherwise close the descriptor it is to keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

UdpPort::~UdpPort() {
  if (fd_ >= 0) close(fd_);
}

void UdpPort::HearOnly(const UdpEndpoint& peer) {
  // Connecting a datagram socket sends nothing; it sets the filter and lets later calls report
  // ECONNREFUSED.
  if (connect(fd_, peer.Address(), peer.Length()) != 0)
    Fail("Cannot take datagrams only from " + peer.Host() + ":" + std::to_string(peer.Port()));
}

void UdpPort::WidenReceiveBuffer(int bytes) {
  // Best effort: a smaller buffer only drops more under a flood.
  (void)setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

void UdpPort::SendTo(const UdpEndpoint& to, std::string_view text) {
  if (text.size() > Envelope::kMaxDatagram)
    Platform::Raise(Platform::InvalidArgument, kUdpPortSource, "Datagram too long: " + std::to_string(text.size()) + " bytes");
  while (sendto(fd_, text.data(), text.size(), MSG_NOSIGNAL, to.Address(), to.Length()) < 0) {
    // A port that heard only its peer reports here that an earlier datagram found nobody
    // listening; that report is taken, and this datagram goes.
    if (errno == EINTR || errno == ECONNREFUSED) continue;
    // A full send buffer on loopback clears at once; wait for room instead of failing.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd_, POLLOUT, 0};
      // The result is not needed, as the next sendto shows whether there is room; the 1000 ms
      // bound one sleep, not the whole call.
      poll(&p, 1, 1000);
      continue;
    }
    Fail("Cannot send to " + to.Host() + ":" + std::to_string(to.Port()));
  }
}

std::optional<UdpPort::Datagram> UdpPort::Receive() {
  // The spare byte gives an over-long datagram away by its length, kMaxDatagram + 1; an exact
  // buffer would cut it to an allowed size.
  buffer_.resize(Envelope::kMaxDatagram + 1);
  while (true) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t got = recvfrom(fd_, buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Nothing waiting, or an error report of an earlier send: no datagram either way.
      return std::nullopt;
    }
    // An empty datagram (got is 0) is a result with empty text, not nothing.
    return Datagram{buffer_.substr(0, static_cast<size_t>(got)),
                    UdpEndpoint(reinterpret_cast<sockaddr*>(&from), fromLength)};
  }
}

bool UdpPort::WaitReadable(std::chrono::milliseconds timeout) const {
  pollfd p{fd_, POLLIN, 0};
  // A negative number would make poll wait without end, so it becomes 0; the cap of 2^30 ms, about
  // 12 days, keeps the cast within int.
  const int ms = timeout.count() < 0 ? 0 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
  while (true) {
    const int rc = poll(&p, 1, ms);
    if (rc < 0 && errno == EINTR) continue;
    // A pending socket error also ends the wait with true, so Receive may still return nothing.
    return rc > 0;
  }
}

UdpEndpoint UdpPort::LocalEndpoint() const {
  sockaddr_storage local{};
  socklen_t length = sizeof(local);
  // A failure gives an endpoint that is not Valid.
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
  return UdpEndpoint(reinterpret_cast<sockaddr*>(&local), length);
}

}  // namespace NBRDownload
