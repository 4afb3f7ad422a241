#pragma once
// The GPS port auto-detection as the client runs it: its notices and its modal display go
// through the main window's prompt, its ports through the shared "COM n" table.
#include <cstdint>

class QWidget;

namespace NBRClient {

class Prompt;

// Shows the auto-detection window modally over `owner`; the port found, or 0 when none was
// found or the user cancelled.
std::int16_t AutoDetectGPSPort(Prompt& prompt, QWidget* owner);

}  // namespace NBRClient
