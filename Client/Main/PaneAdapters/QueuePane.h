#pragma once
// The queue pane as the main window hosts it.
#include <QWidget>

namespace NBRClient {

class MainForm;

// Builds the queue pane over the process-wide objects and the main window's services.
QWidget* MakeQueueWindow(MainForm& form);

}  // namespace NBRClient
