#pragma once
// How the download controller starts and ends the engine program: the seam that tests
// replace with a fake engine.
#include <cstdint>
#include <filesystem>
#include <string>

namespace NBRDownload {

// The line an engine reports over its input once its UDP port is bound and it can hear:
// "listening" on the configured port, or "listening" and the port it bound instead when
// another program held that one.
inline constexpr char kEngineListening[] = "listening";

inline std::string ListeningReport(std::uint16_t port) { return std::string(kEngineListening) + " " + std::to_string(port); }

class EngineLauncher {
 public:
  virtual ~EngineLauncher() = default;
  // Starts `program` for the program folder `programFolder`, hands it `secret` and gives
  // its process id. Raises an error when the program cannot be started.
  virtual std::int32_t Start(const std::filesystem::path& program, const std::filesystem::path& programFolder,
                             const std::string& secret) = 0;
  // Ends a process that this launcher started and has not ended yet; any other id, and a
  // process that is gone already, is left alone. Never fails.
  virtual void Kill(std::int32_t processId) = 0;
  // Lets go of a process that has said it will not serve: it ends by itself and is reaped
  // now, not left behind until the next start; only one that does not end within a moment
  // is ended by force. Any other id is left alone. Never fails.
  virtual void Release(std::int32_t processId) { Kill(processId); }
  // Asks the process `processId` to end (its input closes) without waiting for it, and gives
  // a descriptor that turns readable once it has ended; Kill then reaps it, or ends it by force
  // if it has not ended. -1 when there is nothing to wait for: the caller kills it at once.
  virtual int AskToEnd(std::int32_t processId) {
    (void)processId;
    return -1;
  }
  // A descriptor that turns readable once the process `processId` has ended, asked to or not
  // (and stays readable); ReapEnded then says how. -1 when there is none: an engine that ends
  // by itself is then noticed only by its silence.
  virtual int EndDescriptor(std::int32_t processId) {
    (void)processId;
    return -1;
  }
  // Reaps the process `processId` that has ended, forgets it and says how it ended ("exit
  // status N", "signal N (SIGNAME)"); empty, leaving it alone, when it has not ended or is
  // not this launcher's. Never fails.
  virtual std::string ReapEnded(std::int32_t processId) {
    (void)processId;
    return {};
  }
  // What the engine `processId` has reported back over its input since the last call ("port
  // in use" when it could not bind its port); empty when nothing came. Never blocks.
  virtual std::string Report(std::int32_t processId) {
    (void)processId;
    return {};
  }
  // The descriptor that turns readable when the engine `processId` reports; -1 when its
  // engine says nothing before it fails (or its input has ended), so nobody waits for it.
  virtual int ReportDescriptor(std::int32_t processId) {
    (void)processId;
    return -1;
  }
};

}  // namespace NBRDownload
