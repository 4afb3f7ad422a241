#pragma once
// The settings dialogs as the main window opens them, over the process-wide objects.
#include <cstdint>
#include <optional>

#include "ConfigForm.h"

namespace NBRClient {

class MainForm;

// What the configuration dialog uses of the running client.
ConfigForm::Host MakeConfigFormHost(MainForm& form);

// Opens the configuration dialog afresh, modally: on a page, or with the overview in front
// ("Opening Configuration..." and "Ready." around it). Errors are reported, never thrown.
void ShowConfigForm(MainForm& form, std::optional<std::int16_t> section = std::nullopt);

}  // namespace NBRClient
