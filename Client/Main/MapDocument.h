#pragma once
// What the main window needs of a map window hosted in its document area. The map window
// implements it; until one is loaded the calls do nothing.
#include <string>

#include <QWidget>

#include "Map.h"

namespace NBRClient {

class MapDocument : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The ID of the map shown.
  std::string Tag;
  // True for the active map window only.
  bool bActive = false;

  virtual void LoadMap(const NBRMap::Map&) {}
  virtual void UpdateMap(const NBRMap::Map&) {}
  virtual void RefreshMap() {}
  virtual void RefreshStormTracking() {}
  virtual void RefreshPerimeter() {}
  virtual void RefreshCustomLayers() {}
  virtual void DeleteLayer(const std::string&) {}
  virtual void LoadLegend() {}
  virtual void ResetLastMapPosition() {}
  virtual void ActivateForm() {}
  virtual void Form_KeyDown(int /*KeyCode*/, int /*Shift*/) {}
};

}  // namespace NBRClient
