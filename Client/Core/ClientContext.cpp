/*
 * Holds the process-wide context and the helpers that put errors and progress lines on its
 * console. They look the console up at each call, so text sent before an error controller is set
 * is dropped.
 */
#include "ClientContext.h"

#include <algorithm>

#include "Console.h"
#include "ErrorController.h"

namespace NBRClient {

ClientContext& ClientContext::Instance() {
  static ClientContext context;
  return context;
}

Console* ClientContext::GetConsole() const {
  return errorController ? errorController->GetConsole().get() : nullptr;
}

const NBRConfig::AppConfig* ClientContext::GetAppConfig() const {
  return configurationManager ? configurationManager->AppConfig.get() : nullptr;
}

std::int16_t ClientContext::LocalTime() const {
  const NBRConfig::AppConfig* app = GetAppConfig();
  return app ? app->LocalTime : 0;
}

void ClientContext::Reset() {
  errorController.reset();
  configurationManager.reset();
  programFolder.clear();
  // Back to the system clock, not null: Clock() dereferences this pointer unchecked.
  clock = &Platform::SystemClock::Instance();
  reported_.clear();
}

bool ClientContext::ReportOnce(const std::string& key) {
  // A key's first call records it and returns true; repeats return false until Reset.
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return false;
  reported_.push_back(key);
  return true;
}

void ReportError(const std::string& source, const Platform::Error& error) noexcept {
  try {
    if (Console* console = ClientContext::Instance().GetConsole())
      console->OutputError(source, error.Number(), error.Description());
  } catch (...) {
  }
}

void ReportCaught(const std::string& source) noexcept {
  // The conversion runs outside ReportError's own try; an exception leaving a noexcept function
  // would end the program.
  try {
    ReportError(source, Platform::AsError(std::current_exception(), source));
  } catch (...) {
  }
}

void WriteLine(const std::string& text) noexcept {
  try {
    if (Console* console = ClientContext::Instance().GetConsole()) console->OutputLine(text);
  } catch (...) {
  }
}

}  // namespace NBRClient
