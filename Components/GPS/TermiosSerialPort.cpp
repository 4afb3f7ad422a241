/*
 * Implements the serial port on POSIX termios, with fd_ as the open state: -1 means closed, and
 * the object closes what it opened. SetPortOpen turns the stored settings and the device path into
 * a raw, non-blocking descriptor. The host then calls ProcessEvents, which waits for input and
 * raises OnComm, and a handler collects the bytes with Input. When the device goes away, Lose
 * closes the descriptor and sets lost_, after which Input and Output fail as not open until the
 * port is opened again.
 */
#include "TermiosSerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "Error.h"
#include "Text.h"

namespace NBRGPS {

namespace {

constexpr const char* kSerialPortSource = "NBRGPS.SerialPort";

// Yields one part more than there are commas, empty parts included, so the caller can check the
// number of settings by the size alone.
std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(Platform::Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// The speed constants are codes that need not equal the baud rate, hence the table. The text must
// match exactly: "04800" is not found.
std::optional<speed_t> SpeedFor(const std::string& text) {
  static constexpr struct {
    const char* text;
    speed_t speed;
  } kSpeeds[] = {{"300", B300},     {"600", B600},     {"1200", B1200},   {"2400", B2400},
                 {"4800", B4800},   {"9600", B9600},   {"19200", B19200}, {"38400", B38400},
                 {"57600", B57600}, {"115200", B115200}};
  for (const auto& entry : kSpeeds)
    if (text == entry.text) return entry.speed;
  return std::nullopt;
}

}  // namespace

TermiosSerialPort::~TermiosSerialPort() {
  if (fd_ >= 0) ::close(fd_);
}

// "4800,n,8,1" gives B4800, no parity flags, CS8 and one stop bit: blanks around parts and the
// case of the parity letter do not matter. A wrong count or an unknown part gives no result rather
// than a default.
std::optional<TermiosSerialPort::LineSettings> TermiosSerialPort::ParseSettings(const std::string& settings) {
  const std::vector<std::string> parts = SplitComma(settings);
  if (parts.size() != 4) return std::nullopt;
  LineSettings line{};
  const auto speed = SpeedFor(parts[0]);
  if (!speed) return std::nullopt;
  line.speed = *speed;
  const std::string parity = Platform::ToUpperAscii(parts[1]);
  if (parity == "N") line.parity = 0;
  else if (parity == "E") line.parity = PARENB;
  else if (parity == "O") line.parity = PARENB | PARODD;
  else return std::nullopt;
  if (parts[2] == "5") line.dataBits = CS5;
  else if (parts[2] == "6") line.dataBits = CS6;
  else if (parts[2] == "7") line.dataBits = CS7;
  else if (parts[2] == "8") line.dataBits = CS8;
  else return std::nullopt;
  if (parts[3] != "1" && parts[3] != "2") return std::nullopt;
  line.twoStopBits = parts[3] == "2";
  return line;
}

// On an open port the new line settings take effect at once; on a closed one they are only checked
// and kept for SetPortOpen.
void TermiosSerialPort::SetSettings(const std::string& settings) {
  const auto line = ParseSettings(settings);
  if (!line) Platform::Raise(kInvalidPropertyValue, kSerialPortSource, "Invalid property value");
  if (fd_ >= 0) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) Platform::Raise(kCannotSetState, kSerialPortSource, "Could not set comm state");
    // The data size is a multi-bit field, so the old bits must be cleared first; OR-ing CS7 onto
    // CS8 would not give seven bits.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= line->dataBits | line->parity | (line->twoStopBits ? CSTOPB : 0);
    if (::cfsetispeed(&tio, line->speed) != 0 || ::cfsetospeed(&tio, line->speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0)
      Platform::Raise(kCannotSetState, kSerialPortSource, "Could not set comm state");
  }
  // Stored last, so a refused or failed change leaves the previous text in place.
  settings_ = settings;
}

void TermiosSerialPort::SetCommPort(std::int16_t port) {
  if (fd_ >= 0) Platform::Raise(kPortAlreadyOpen, kSerialPortSource, "Port already open");
  if (port < 1) Platform::Raise(kInvalidPortNumber, kSerialPortSource, "Invalid port number");
  commPort_ = port;
}

// Each range restarts at device 0: port 1 is ttyUSB0, port 9 is ttyACM0 and port 17 is ttyS0. A
// number outside 1 to 32 gives an empty path, which SetPortOpen reports as an invalid port.
std::string TermiosSerialPort::DeviceForPort(int port) {
  if (port >= 1 && port <= 8) return "/dev/ttyUSB" + std::to_string(port - 1);
  if (port >= 9 && port <= 16) return "/dev/ttyACM" + std::to_string(port - 9);
  if (port >= 17 && port <= 32) return "/dev/ttyS" + std::to_string(port - 17);
  return {};
}

// An explicit path wins over the port number.
std::string TermiosSerialPort::DevicePath() const {
  return devicePath_.empty() ? DeviceForPort(commPort_) : devicePath_;
}

void TermiosSerialPort::SetPortOpen(bool open) {
  if (!open) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  if (fd_ >= 0) Platform::Raise(kPortAlreadyOpen, kSerialPortSource, "Port already open");
  lost_ = false;
  const std::string path = DevicePath();
  if (path.empty()) Platform::Raise(kInvalidPortNumber, kSerialPortSource, "Invalid port number");
  const auto line = ParseSettings(settings_);
  if (!line) Platform::Raise(kInvalidPropertyValue, kSerialPortSource, "Invalid property value");

  // O_NONBLOCK keeps the open from waiting for a carrier signal and lets Input drain the port
  // without blocking; O_NOCTTY keeps the device from becoming the controlling terminal of the
  // process.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message text may change errno.
    const int error = errno;
    if (error == ENOENT) Platform::Raise(kInvalidPortNumber, kSerialPortSource, "Invalid port number: " + path);
    Platform::Raise(kDeviceNotAvailable, kSerialPortSource, "Device unavailable: " + path + ": " + std::strerror(error));
  }
  termios tio{};
  if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    Platform::Raise(kDeviceNotAvailable, kSerialPortSource, "Not a serial device: " + path);
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines, so a receiver that drives no carrier signal still
  // works; CREAD enables reception.
  tio.c_cflag |= CLOCAL | CREAD | line->dataBits | line->parity | (line->twoStopBits ? CSTOPB : 0);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, line->speed) != 0 || ::cfsetospeed(&tio, line->speed) != 0 ||
      ::tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    Platform::Raise(kCannotSetState, kSerialPortSource, "Could not set comm state: " + path);
  }
  // Whatever waited in the driver belongs to no one now.
  ::tcflush(fd, TCIFLUSH);
  // Set only after every step has succeeded, so a failed open leaves the port closed.
  fd_ = fd;
}

// Reads until the driver has nothing more or kMaxInput bytes are gathered; anything beyond that
// stays in the driver for the next call.
std::string TermiosSerialPort::Input() {
  if (fd_ < 0) Platform::Raise(kPortNotOpen, kSerialPortSource, "Port is not open");
  std::string input;
  char buffer[4096];
  while (input.size() < kMaxInput) {
    const std::size_t want = std::min(sizeof buffer, kMaxInput - input.size());
    const ssize_t n = ::read(fd_, buffer, want);
    if (n > 0) {
      input.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;  // nothing more for now
    // With no minimum count a read of nothing gives 0: only a hang-up makes it the end.
    if (n == 0 && !HungUp()) break;
    // End of input or a device error: the receiver was unplugged or its other end closed.
    // Whatever came before is still handed over; the port is closed so nobody polls it.
    Lose();
    // If bytes came before the loss they are returned without an error, and the next call fails
    // with "Port is not open".
    if (input.empty()) Platform::Raise(kDeviceNotAvailable, kSerialPortSource, "The device was disconnected");
    break;
  }
  return input;
}

// A zero timeout makes this a mere look at the descriptor's state, without waiting.
bool TermiosSerialPort::HungUp() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TermiosSerialPort::Lose() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lost_ = true;
}

// A write may take only part of the bytes, so the loop drops what was accepted and sends the rest.
// A full buffer is given up to a second to drain, counted anew for each wait.
void TermiosSerialPort::Output(std::string_view bytes) {
  if (fd_ < 0) Platform::Raise(kPortNotOpen, kSerialPortSource, "Port is not open");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // A write that returns 0 sets no errno, so it is treated as an I/O error instead of being
    // retried for ever.
    const int error = n < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      // The driver's buffer is full: wait a little for the device to drain it.
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0 && (p.revents & POLLOUT)) continue;
    }
    Platform::Raise(kDeviceNotAvailable, kSerialPortSource, std::string("Write failed: ") + std::strerror(error));
  }
}

// Returns true when OnComm was raised, also for a hang-up, and false for a closed port, a timeout
// or a failed poll. A wait interrupted by a signal starts again with the full timeout.
bool TermiosSerialPort::ProcessEvents(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  const bool hungUp = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (!hungUp && !(p.revents & POLLIN)) return false;
  // A hang-up is announced once: the host may take the last input, then the port is closed
  // (a hung-up descriptor stays "ready" for ever).
  OnComm.Raise();
  // The handler may have closed the port already, through Input or SetPortOpen(false); in the
  // latter case lost_ stays false.
  if (hungUp && fd_ >= 0) Lose();
  return true;
}

}  // namespace NBRGPS
