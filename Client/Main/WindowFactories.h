#pragma once
// The windows that other parts of the client give the main window: pane windows by pane key,
// the window of a newly opened map and the settings windows. They are registered before the
// main window's Initialize (on Global::Options, or on the main window itself); what nobody
// registered stays a placeholder.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QWidget;

namespace NBRClient {

class MainForm;
class MapDocument;

// The settings windows the main window's commands open.
enum class SettingsWindow {
  Config,        // the settings dialog, on the page given
  SAP,           // the perimeter list
  CustomLayers,  // the custom-layer list
  PosTrack,      // the position-tracking profile
};

struct WindowFactories {
  // Makes the window hosted in one pane.
  using PaneFactory = std::function<QWidget*(MainForm&)>;
  // Makes the window of a newly opened map.
  using MapWindowFactory = std::function<MapDocument*(MainForm&)>;
  // Shows a settings window modally; `page` is the settings dialog's page (0 for the others).
  using SettingsOpener = std::function<void(MainForm&, std::int16_t page)>;

  std::map<std::string, PaneFactory> Panes;
  MapWindowFactory MapWindow;
  std::map<SettingsWindow, SettingsOpener> Settings;
};

}  // namespace NBRClient
