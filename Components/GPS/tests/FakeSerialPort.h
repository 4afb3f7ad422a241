#pragma once
// A serial port in memory: a test delivers bytes as one receive event and reads back what
// the controller wrote and set.
#include <string>
#include <vector>

#include "Error.h"
#include "SerialPort.h"

namespace NBRGPS::Testing {

class FakeSerialPort : public SerialPort {
 public:
  void SetSettings(const std::string& s) override { settings = s; }
  std::string Settings() const override { return settings; }
  void SetCommPort(std::int16_t port) override { commPort = port; }
  std::int16_t CommPort() const override { return commPort; }
  void SetPortOpen(bool open) override {
    if (open && failOpen) Platform::Raise(8002, "Fake", "Invalid port number");
    isOpen = open;
  }
  bool PortOpen() const override { return isOpen; }
  std::string Input() override {
    std::string all;
    all.swap(pending);
    return all;
  }
  void Output(std::string_view bytes) override { written.emplace_back(bytes); }

  // One receive event carrying `bytes`.
  void Receive(std::string_view bytes) {
    pending.append(bytes);
    OnComm.Raise();
  }

  std::string settings;
  std::int16_t commPort = 0;
  bool isOpen = false;
  bool failOpen = false;
  std::string pending;
  std::vector<std::string> written;
};

}  // namespace NBRGPS::Testing
