#pragma once
// The process-wide objects that the client's shared helpers report to and read from: the
// error controller with its console, the program folder, the clock and the settings that
// the helpers read at every call. The start-up fills it once; tests set their own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Error.h"

namespace NBRClient {

class Console;
class ErrorController;

class ClientContext {
 public:
  static ClientContext& Instance();

  std::shared_ptr<ErrorController> errorController;
  // The program folder: logs, Temp, Cache and the settings files live under it.
  std::filesystem::path programFolder;
  // The clock every helper reads; never null.
  const Platform::Clock* clock = &Platform::SystemClock::Instance();
  // Whole hours from UTC to local time; 0 until the start-up provides it.
  std::function<std::int16_t()> localTime;
  // The console log limit in kilobytes; unset until the configuration exists, so that no
  // limit applies before it.
  std::function<std::int16_t()> consoleLogSize;

  Console* GetConsole() const;
  std::int16_t LocalTime() const;
  const Platform::Clock& Clock() const { return *clock; }

  // Forgets everything (tests start from a clean context).
  void Reset();

  // Reports that should reach the console once per run, however often they recur.
  bool ReportOnce(const std::string& key);

 private:
  ClientContext() = default;
  std::vector<std::string> reported_;
};

// Writes a trapped error to the console, when there is one; never throws.
void ReportError(const std::string& source, const Platform::Error& error) noexcept;
// The same for whatever is being handled in the current catch block.
void ReportCaught(const std::string& source) noexcept;
// A progress line on the console, when there is one; never throws.
void WriteLine(const std::string& text) noexcept;

}  // namespace NBRClient
