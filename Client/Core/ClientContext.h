#pragma once
// The process-wide objects that the client's shared helpers report to and read from: the
// error controller with its console, the configuration, the program folder and the clock.
// The start-up fills it once; tests set their own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConfigurationManager.h"
#include "DateTime.h"
#include "Error.h"

namespace NBRClient {

class Console;
class ErrorController;

class ClientContext {
 public:
  static ClientContext& Instance();

  std::shared_ptr<ErrorController> errorController;
  // Absent until the start-up has created it: no log limit applies before, and local
  // times equal UTC.
  std::shared_ptr<NBRConfig::ConfigurationManager> configurationManager;
  // The program folder (AppConfig.AppPath): logs, Temp and Cache live under it.
  std::filesystem::path programFolder;
  // The clock every helper reads; never null.
  const Platform::Clock* clock = &Platform::SystemClock::Instance();

  Console* GetConsole() const;
  // The application settings, or null while there is no configuration.
  const NBRConfig::AppConfig* GetAppConfig() const;
  // AppConfig.LocalTime: whole hours from UTC to local time, read at every call.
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
