#pragma once
#include <string>
#include <vector>

#include "MapWindow.h"

namespace NBRClient {

// The document windows of the main window's docking area, in the area's order.
class MapWindowHost {
 public:
  virtual ~MapWindowHost() = default;
  // Every document window, with or without a map window in it.
  virtual int Count() const = 0;
  // The hosted map windows, skipping documents that host none.
  virtual std::vector<MapWindow*> MapWindows() const = 0;
  // The map window of the active document window, if any.
  virtual MapWindow* ActiveMapWindow() const = 0;
  virtual void SetCaption(MapWindow& window, const std::string& caption) = 0;
  // Creates a map window for the map ID, adds a document window with the caption for it
  // and shows it.
  virtual MapWindow& AddMapWindow(const std::string& tag, const std::string& caption) = 0;
};

}  // namespace NBRClient
