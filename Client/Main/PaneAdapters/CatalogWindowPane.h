#pragma once
// The catalog pane as the main window hosts it.
#include <QWidget>

namespace NBRClient {

class MainForm;

// Builds the catalog pane over the process-wide objects and the main window's tools; it
// loads the default catalog and the storm-tracking branch at once, queueing what is ticked.
QWidget* MakeCatalogWindow(MainForm& form);

}  // namespace NBRClient
