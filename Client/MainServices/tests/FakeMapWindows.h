/*
 * Stands in for map windows, their document area and the layer list, so that tests can check which
 * calls were made and in what order. Windows write tagged lines into the one log of their host,
 * which keeps the order across windows; the layer list has a log of its own. Tests steer the fakes
 * through public fields.
 */
#pragma once
// Map windows and a document area that record what the main window asks of them.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LayerList.h"
#include "MapWindowHost.h"

namespace NBRClient::Testing {

// Holds a plain pointer to the log, which must outlive the window.
class FakeMapWindow : public MapWindow {
 public:
  explicit FakeMapWindow(std::string tag, std::vector<std::string>* log) : tag_(std::move(tag)), log_(log) {}

  // The tag and the active flag bypass Record, so they can still be read on a broken window.
  std::string Tag() const override { return tag_; }
  bool bActive() const override { return active; }
  void LoadMap(const std::shared_ptr<NBRMap::Map>& map) override { Record("LoadMap " + map->ID); }
  void UpdateMap(const std::shared_ptr<NBRMap::Map>& map) override { Record("UpdateMap " + map->ID); }
  void RefreshMap() override { Record("RefreshMap"); }
  void LoadLegend() override { Record("LoadLegend"); }
  void RefreshStormTracking() override { Record("RefreshStormTracking"); }
  void RefreshPerimeter() override { Record("RefreshPerimeter"); }
  void RefreshCustomLayers() override { Record("RefreshCustomLayers"); }
  void DeleteLayer(const std::string& name) override { Record("DeleteLayer " + name); }
  void ResetLastMapPosition() override { Record("ResetLastMapPosition"); }
  void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) override {
    Record("KeyDown " + std::to_string(KeyCode) + "," + std::to_string(Shift));
  }
  void ActivateForm() override { Record("ActivateForm"); }
  void MapLayers_ItemCheck(const std::string& layerKey) override { Record("ItemCheck " + layerKey); }

  // Independent of the host's activeIndex; a test that needs both views to agree sets both.
  bool active = false;
  bool broken = false;  // every call fails

 private:
  void Record(const std::string& what) {
    // Thrown before the write, so a failed call leaves no log entry.
    if (broken) throw std::runtime_error("the map view is gone");
    log_->push_back(tag_ + ": " + what);
  }
  std::string tag_;
  std::vector<std::string>* log_;
};

class FakeMapWindowHost : public MapWindowHost {
 public:
  // Empty documents count here but are missing from MapWindows: one window and two empty documents
  // give 3.
  int Count() const override { return static_cast<int>(windows.size()) + emptyDocuments; }
  std::vector<MapWindow*> MapWindows() const override {
    std::vector<MapWindow*> out;
    for (const auto& w : windows) out.push_back(w.get());
    return out;
  }
  // A negative index means no active window; one past the end throws from at().
  MapWindow* ActiveMapWindow() const override { return activeIndex < 0 ? nullptr : windows.at(activeIndex).get(); }
  void SetCaption(MapWindow& window, const std::string& caption) override {
    log.push_back(window.Tag() + ": caption " + caption);
  }
  // Logs the addition, unlike Add, which sets up windows silently. Neither makes the new window
  // active.
  MapWindow& AddMapWindow(const std::string& tag, const std::string& caption) override {
    windows.push_back(std::make_unique<FakeMapWindow>(tag, &log));
    log.push_back(tag + ": added " + caption);
    return *windows.back();
  }
  FakeMapWindow& Add(const std::string& tag) {
    windows.push_back(std::make_unique<FakeMapWindow>(tag, &log));
    return *windows.back();
  }

  // Held by pointer, so references returned earlier stay valid when the vector grows.
  std::vector<std::unique_ptr<FakeMapWindow>> windows;
  int emptyDocuments = 0;
  int activeIndex = -1;
  std::vector<std::string> log;
};

class FakeLayerList : public LayerList {
 public:
  void DownloadingMap(const std::string& sKey) override { log.push_back("Downloading " + sKey); }
  void TickItem(const std::string& layerKey) override {
    // One reserved key fails, to show whether the error reaches the caller.
    if (layerKey == "_Missing") throw std::out_of_range("no such layer");
    log.push_back("Tick " + layerKey);
  }
  bool Checked(const std::string&) const override { return false; }
  void SetChecked(const std::string&, bool) override {}
  void UncheckAll() override {}
  std::vector<std::string> log;
};

}  // namespace NBRClient::Testing
