#pragma once
#include <string>

namespace NBRClient {

// The layer list pane, for the requests that other panes pass through the main window.
class LayerList {
 public:
  virtual ~LayerList() = default;
  virtual void DownloadingMap(const std::string& sKey) = 0;
  // Ticks the item; a key the list lacks is an error.
  virtual void TickItem(const std::string& layerKey) = 0;
};

}  // namespace NBRClient
