#pragma once
// The queue pane as the main window hosts it.
#include <QWidget>

namespace NBRClient {

class MainForm;

// Builds the queue pane over the process-wide objects and the main window's services. Until
// the catalog pane makes them, the storm products switched on are given their catalog maps
// and queue entries here, due a few seconds later.
QWidget* MakeQueueWindow(MainForm& form);

}  // namespace NBRClient
