/*
 * Gives the console its size limit: the source passed in or, when that is empty, one that asks
 * ClientContext for the configuration at each call, so a configuration that appears after the
 * console still takes effect.
 */
#include "ErrorController.h"

#include "ClientContext.h"

namespace NBRClient {

ErrorController::ErrorController(const std::filesystem::path& logFolder, const Platform::Clock& clock,
                                 Console::LogSizeSource logSize)
    : console_(std::make_shared<Console>(logFolder, clock, logSize ? std::move(logSize) : ContextLogSize())) {}

ErrorController::~ErrorController() { console_.reset(); }

Console::LogSizeSource ErrorController::ContextLogSize() {
  return []() -> std::optional<std::int32_t> {
    const NBRConfig::AppConfig* app = ClientContext::Instance().GetAppConfig();
    if (!app) return std::nullopt;
    return app->ConsoleLogSize;
  };
}

}  // namespace NBRClient
