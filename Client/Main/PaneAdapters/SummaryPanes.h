#pragma once
// The storm data summary lists and the detail pane as the main window hosts them.
#include "SummaryWindow.h"
#include "WindowFactories.h"

namespace NBRClient {

class MainForm;

// The receiver's last fix.
SummaryWindow::GPSFix GPSFix(const MainForm& form);

// Registers the summary list of each storm product and the detail pane for their panes.
void AddSummaryPanes(WindowFactories& windows);

}  // namespace NBRClient
