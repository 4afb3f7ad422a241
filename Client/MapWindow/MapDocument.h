#pragma once
// A map window as the main window hosts it: a widget in the document area that takes the
// calls every open map receives. DocumentForm is the map window; tests give the main window
// lighter ones.
#include <QWidget>

#include <string>

#include "MainServices/MapWindow.h"

namespace NBRClient {

class MapDocument : public QWidget, public MapWindow {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The ID of the map shown; the main window sets it before loading the map.
  std::string Tag() const override { return Tag_; }
  void SetTag(std::string tag) { Tag_ = std::move(tag); }
  // True for the active map window only.
  bool bActive() const override { return bActive_; }
  void SetActive(bool active) { bActive_ = active; }
  // Stores its map and its view as shown, for the next start to open.
  virtual void StoreLastView() = 0;

 private:
  std::string Tag_;
  bool bActive_ = false;
};

}  // namespace NBRClient
