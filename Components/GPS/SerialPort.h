#pragma once
// The serial port a host hands to the GPS controller: port settings text, port number,
// an open switch, the input that has arrived, output, and an event raised when input
// arrives. The host owns the port and decides when the event fires.
#include <cstdint>
#include <string>
#include <string_view>

#include "Event.h"

namespace NBRGPS {

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // "baud,parity,data bits,stop bits", for example "4800,N,8,1".
  virtual void SetSettings(const std::string& settings) = 0;
  virtual std::string Settings() const = 0;
  virtual void SetCommPort(std::int16_t port) = 0;
  virtual std::int16_t CommPort() const = 0;
  virtual void SetPortOpen(bool open) = 0;
  virtual bool PortOpen() const = 0;
  // Everything that has arrived since the last call, as raw bytes.
  virtual std::string Input() = 0;
  virtual void Output(std::string_view bytes) = 0;

  // Raised when input has arrived (and for other port events the host reports).
  Platform::Event<> OnComm;
};

}  // namespace NBRGPS
