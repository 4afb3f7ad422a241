#pragma once
// The main window as the hub between the process-wide components and the map windows:
// opening a catalog map in its own window (or bringing an open one up to date), passing
// settings changes to every open map, and forwarding requests between panes. A failure in
// one map window is reported and does not keep the others from their refresh.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ConfigurationManager.h"
#include "LayerList.h"
#include "MapWindowHost.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "SettingsStore.h"

namespace NBRClient {

class MapFanOut {
 public:
  // A modal Yes/No question: title, text; true for Yes.
  using Prompt = std::function<bool(const std::string& title, const std::string& text)>;

  struct Peers {
    MapWindowHost& documents;
    Platform::SettingsStore& settings;
    std::shared_ptr<NBRConfig::ConfigurationManager> configuration;
    std::shared_ptr<NBRMap::MapManager> maps;
    std::shared_ptr<NBRDownload::QueueManager> queue;
    Prompt prompt;
  };

  // The owner connects MM_OpenMap to the map manager's OpenMap.
  explicit MapFanOut(Peers peers) : peers_(std::move(peers)) {}

  // Never throws: failures go to the console under "OpenMap".
  void MM_OpenMap(const std::shared_ptr<NBRMap::Map>& m);

  // Every map window redraws its storm products; the catalog's storm products take their
  // addresses and intervals from the settings, and queued ones their addresses. A settings
  // failure passes to the caller.
  void RefreshStormTracking();
  void RefreshPerimeter();
  void RefreshCustomLayers();
  void DeleteCustomLayer(const std::string& name);
  void ResetActiveMapPosition();
  // The active map window takes the key; with none the key is ignored.
  void Window_KeyDown(std::int16_t KeyCode, std::int16_t Shift);
  // The docking area activated a document: its map window becomes the active map.
  void DocumentActivated();
  void DownloadingMap(LayerList* layers, const std::string& sKey);
  void MapLayers_SimulateItemCheck(LayerList& layers, const std::string& layerKey);

  // The status panel's new text for a console output, or nothing for an empty line.
  static std::optional<std::string> StatusText(const std::string& text);
  // "Title (6:05 PM)".
  static std::string Caption(const NBRMap::Map& map);

 private:
  template <typename Action>
  void EachWindow(const char* source, Action action);
  // Brings the window that shows the map up to date; false when none does.
  bool UpdateOpenWindow(const std::shared_ptr<NBRMap::Map>& m);
  // The modal question before a window beyond the third; true for Yes.
  bool AskToOpen(const std::string& id);

  Peers peers_;
  // Maps whose question is on screen.
  std::set<std::string> asking_;
};

}  // namespace NBRClient
