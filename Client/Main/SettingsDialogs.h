#pragma once
// The settings dialogs as the main window opens them, over the process-wide objects.
#include <cstdint>
#include <functional>

#include "ConfigForm.h"
#include "CustomLayersForm.h"
#include "PosTrackConfig.h"
#include "SAPConfigForm.h"
#include "WindowFactories.h"

class QWidget;

namespace NBRClient {

class MainForm;

// What the dialogs use of the running client.
ConfigForm::Host MakeConfigFormHost(MainForm& form);
SAPConfigForm::Host MakeSAPConfigFormHost(MainForm& form);
CustomLayersForm::Host MakeCustomLayersFormHost(MainForm& form);
PosTrackConfig::Host MakePosTrackConfigHost(MainForm& form);
// The perimeter editor's city picker: the cities of AppConfig.CityFile.
SAPPerimeterConfigForm::Host MakePerimeterEditorHost(MainForm& form);

// Registers the settings dialogs of this library for the main window's settings commands.
void RegisterSettingsWindows(WindowFactories& windows);

// None of these shows once the main window has begun to unload: the prompt they go through
// is closed then.
// Opens the configuration dialog afresh, modally, on a page (0, the overview, for the
// application settings). Errors are reported, never thrown.
void ShowConfigForm(MainForm& form, std::int16_t section);
// Opens the perimeter list modally over the owner (the main window when none is given).
void ShowSAPConfigForm(MainForm& form, QWidget* owner = nullptr);
// Opens the custom-layer list modally over the main window.
void ShowCustomLayersForm(MainForm& form);
// Opens the position-tracking profile modally, centred on the main window.
void ShowPosTrackConfig(MainForm& form, QWidget* owner = nullptr);
// Shows the position-tracking introduction modal to the user, centred on the main window, and
// returns without waiting for it: `closed` runs once the user has closed it.
void ShowPTAboutForm(MainForm& form, QWidget* owner = nullptr, std::function<void()> closed = {});

}  // namespace NBRClient
