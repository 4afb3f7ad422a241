#pragma once
// A map document window as the main window sees it: what it fans out to every open map,
// and what it asks of the active one. The map windows implement it.
#include <cstdint>
#include <memory>
#include <string>

#include "Map.h"

namespace NBRClient {

class MapWindow {
 public:
  virtual ~MapWindow() = default;

  // The ID of the map it shows.
  virtual std::string Tag() const = 0;
  // True for the active map window only.
  virtual bool bActive() const = 0;

  virtual void LoadMap(const std::shared_ptr<NBRMap::Map>& map) = 0;    // image, layers, overlays
  virtual void UpdateMap(const std::shared_ptr<NBRMap::Map>& map) = 0;  // the map's newest image
  virtual void RefreshMap() = 0;  // the newest image and the layer set again
  virtual void LoadLegend() = 0;
  virtual void RefreshStormTracking() = 0;
  virtual void RefreshPerimeter() = 0;
  virtual void RefreshCustomLayers() = 0;
  virtual void DeleteLayer(const std::string& name) = 0;
  virtual void ResetLastMapPosition() = 0;
  virtual void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift) = 0;
  virtual void ActivateForm() = 0;
  virtual void MapLayers_ItemCheck(const std::string& layerKey) = 0;
};

}  // namespace NBRClient
