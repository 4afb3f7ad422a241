#pragma once
// The GPS pane as the main window hosts it.
#include <QWidget>

namespace NBRClient {

class MainForm;

// Builds the GPS pane over the main window's receiver record, its simulator tool, its GPS
// switch and its GPS settings command.
QWidget* MakeGPSWindow(MainForm& form);

}  // namespace NBRClient
