#pragma once
// Owns the console of the process. The start-up creates it first and the shut-down releases
// it next to last, so that every other component can report to its console.
#include <filesystem>
#include <memory>

#include "Console.h"

namespace NBRClient {

class ErrorController {
 public:
  // The console writes its logs into logFolder and takes its size limit from logSize.
  explicit ErrorController(const std::filesystem::path& logFolder,
                           const Platform::Clock& clock = Platform::SystemClock::Instance(),
                           Console::LogSizeSource logSize = {});
  ~ErrorController();

  const std::shared_ptr<Console>& GetConsole() const { return console_; }
  void SetConsole(std::shared_ptr<Console> console) { console_ = std::move(console); }

  // The size limit of the running client: AppConfig.ConsoleLogSize once the configuration
  // exists (ClientContext), none before.
  static Console::LogSizeSource ContextLogSize();

 private:
  std::shared_ptr<Console> console_;
};

}  // namespace NBRClient
