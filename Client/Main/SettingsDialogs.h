#pragma once
// The settings dialogs as the main window opens them, over the process-wide objects.
#include <cstdint>
#include <optional>

#include "ConfigForm.h"
#include "SAPConfigForm.h"

class QWidget;

namespace NBRClient {

class MainForm;

// What the dialogs use of the running client.
ConfigForm::Host MakeConfigFormHost(MainForm& form);
SAPConfigForm::Host MakeSAPConfigFormHost(MainForm& form);
// The perimeter editor's city picker: the cities of AppConfig.CityFile.
SAPPerimeterConfigForm::Host MakePerimeterEditorHost(MainForm& form);

// Opens the configuration dialog afresh, modally: on a page, or with the overview in front
// ("Opening Configuration..." and "Ready." around it). Errors are reported, never thrown.
void ShowConfigForm(MainForm& form, std::optional<std::int16_t> section = std::nullopt);
// Opens the perimeter list modally over the owner (the main window when none is given).
void ShowSAPConfigForm(MainForm& form, QWidget* owner = nullptr);

}  // namespace NBRClient
