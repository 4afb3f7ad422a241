#pragma once
// A serial port on a POSIX terminal device: a real receiver or one end of a pty pair.
// Runs no thread: the host watches FileDescriptor() in its own loop (or calls
// ProcessEvents) and OnComm is raised on the host's thread.
#include <optional>
#include <string>
#include <termios.h>

#include "SerialPort.h"

namespace NBRGPS {

class TermiosSerialPort final : public SerialPort {
 public:
  // Error numbers of the port, as hosts of a serial control know them.
  static constexpr int kInvalidPropertyValue = 380;
  static constexpr int kInvalidPortNumber = 8002;
  static constexpr int kPortAlreadyOpen = 8005;
  static constexpr int kDeviceNotAvailable = 8010;
  static constexpr int kPortNotOpen = 8012;
  static constexpr int kCannotSetState = 8015;
  // At most this much input is taken per Input call; the rest waits for the next.
  static constexpr std::size_t kMaxInput = 64 * 1024;

  TermiosSerialPort() = default;
  ~TermiosSerialPort() override;
  TermiosSerialPort(const TermiosSerialPort&) = delete;
  TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

  void SetSettings(const std::string& settings) override;
  std::string Settings() const override { return settings_; }
  void SetCommPort(std::int16_t port) override;
  std::int16_t CommPort() const override { return commPort_; }
  void SetPortOpen(bool open) override;
  bool PortOpen() const override { return fd_ >= 0; }
  std::string Input() override;
  void Output(std::string_view bytes) override;

  // Port numbers name devices through one table: 1-8 /dev/ttyUSB0-7, 9-16 /dev/ttyACM0-7,
  // 17-32 /dev/ttyS0-15. Empty for any other number.
  static std::string DeviceForPort(int port);
  // A device path that wins over the table (a host's per-user override, a pty in tests).
  void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
  std::string DevicePath() const;

  // The open descriptor, or -1, for the host's event loop.
  int FileDescriptor() const { return fd_; }
  // Waits up to timeoutMs for input and raises OnComm when some has arrived or the device
  // hung up. True when it raised the event.
  bool ProcessEvents(int timeoutMs);
  // True once the device went away while open (unplugged, or the other end closed); the
  // port is then closed. Opening again clears it.
  bool Lost() const { return lost_; }

 private:
  struct LineSettings {
    speed_t speed;
    tcflag_t parity;
    tcflag_t dataBits;
    bool twoStopBits;
  };
  static std::optional<LineSettings> ParseSettings(const std::string& settings);
  bool HungUp() const;
  void Lose();

  std::string settings_ = "9600,N,8,1";
  std::int16_t commPort_ = 1;
  std::string devicePath_;
  int fd_ = -1;
  bool lost_ = false;
};

}  // namespace NBRGPS
