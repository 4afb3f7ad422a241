#pragma once
// What the main window needs of the window in its catalog pane.
#include <string>

#include "CatalogStructure.h"

namespace NBRClient {

class CatalogPane {
 public:
  virtual ~CatalogPane() = default;
  // Loads the catalog file; an empty name loads AppConfig.DefaultCatalog when it exists.
  // True once the file's tree stands; a file that cannot be built leaves everything as it was.
  virtual bool LoadCatalog(const std::string& file) = 0;
  // Loads the open catalog file again, keeping the ticks the user changed since it was opened.
  virtual bool ReadCatalogAgain(const std::string& file) = 0;
  // Unticks every map and takes them off the download queue.
  virtual void UncheckAll() = 0;
  // The tree as the catalog file stores it.
  virtual NBRMap::CatalogStructure GetStructure() const = 0;
  // The tree from GetStructure is in the file now: the ticks it holds are the file's.
  virtual void Written(const NBRMap::CatalogStructure& structure) = 0;
  // A tick the user gave is in no file yet: the only change of the user's the catalog holds.
  virtual bool HoldsUsersTicks() const = 0;
  // Selects and ticks the node of the map that a map window shows; a map without a node
  // changes nothing.
  virtual void SelectMapNode(const std::string& /*mapID*/) {}
};

}  // namespace NBRClient
