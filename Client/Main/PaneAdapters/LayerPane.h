#pragma once
class QWidget;

namespace NBRClient {

class MainForm;

// The layer pane wired to the main window: its tools, the catalog, the settings windows and
// the map windows; it registers itself for the main window's layer requests.
QWidget* MakeLayerWindow(MainForm& form);

}  // namespace NBRClient
