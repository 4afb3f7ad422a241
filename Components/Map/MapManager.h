#pragma once
// The map catalog of one program: the catalog's maps with their download, animation and
// image settings, the catalog's own attributes, the user's custom GIS layers, and the relay
// of "open", "select" and "settings changed" requests between windows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "CatalogReader.h"
#include "CatalogStructure.h"
#include "DateTime.h"
#include "Event.h"
#include "KnownFile.h"
#include "LayerCollection.h"
#include "Map.h"
#include "MapCollection.h"
#include "Xml.h"

namespace NBRMap {

// Each event carries the map looked up, or null when no map has the ID asked for. They are
// raised synchronously: every handler has run when the request returns.
struct MapManagerEvents {
  Platform::Event<const std::shared_ptr<Map>&> OpenMap;
  Platform::Event<const std::shared_ptr<Map>&> SelectMap;
  Platform::Event<const std::shared_ptr<Map>&> UpdateSettings;
};

class MapManager {
 public:
  MapManager();
  // The clock gives the date that Save writes into the file; it must outlive the manager.
  explicit MapManager(const Platform::Clock& clock);
  MapManager(const MapManager&) = delete;
  MapManager& operator=(const MapManager&) = delete;

  // The program folder, put in for "{app_path}" in custom-layer file paths.
  const std::string& AppPath() const { return appPath_; }
  // The file a layer's path names: a relative one is in the program folder, never the
  // working folder; a "\" reads as "/".
  std::string FileOf(const Layer& layer) const;
  void AppPath(std::string value) { appPath_ = std::move(value); }

  // The custom layers; a new empty collection whenever none is held.
  const std::shared_ptr<NBRMap::LayerCollection>& LayerCollection();
  void LayerCollection(std::shared_ptr<NBRMap::LayerCollection> value) { layers_ = std::move(value); }

  // The library's version, "major.minor.revision".
  std::string Version() const;

  Platform::Date LastUpdated() const { return lastUpdated_; }
  void LastUpdated(Platform::Date value) { lastUpdated_ = value; }
  const std::string& CatalogVersion() const { return catalogVersion_; }
  void CatalogVersion(std::string value) { catalogVersion_ = std::move(value); }
  const std::string& Title() const { return title_; }
  void Title(std::string value) { title_ = std::move(value); }
  bool Checked() const { return checked_; }
  void Checked(bool value) { checked_ = value; }

  // The catalog maps; Load puts a new collection in place, and whoever holds the old one
  // or one of its maps keeps it unchanged. May be set to null.
  const std::shared_ptr<NBRMap::MapCollection>& MapCollection() const { return maps_; }
  void MapCollection(std::shared_ptr<NBRMap::MapCollection> value) { maps_ = std::move(value); }

  // The text of the catalog document that the last successful Load read.
  const std::string& ToXML() const { return toXml_; }
  void ToXML(std::string value) { toXml_ = std::move(value); }

  // Look the ID up (without regard to case) and raise the event of the same name.
  void OpenMap(std::string_view ID);
  void SelectMap(std::string_view ID);
  void UpdateSettings(std::string_view ID);
  // Kept for callers of the catalog interface; they do nothing.
  void ActivateMap(std::string_view ID);
  void ApplyTemplate(const std::shared_ptr<Map>& Template, std::string_view Maps);

  // Reads a catalog file. Everything is read into a new catalog first and taken over only
  // when the whole file has been read: after any failure the manager is as it was. A file
  // of a version below 2.0 is error -50 from "MapManager.Load".
  void Load(const std::string& File);
  // Takes over a catalog read apart from the manager (ReadCatalogFile, ReadCatalogForTree),
  // as Load does once its file has been read.
  void Load(LoadedCatalog Catalog);
  // What the last successful Load read around, one line each: a folder's transparency or
  // smoothing that is no number is left unset rather than failing the whole catalog.
  const std::vector<std::string>& LoadProblems() const { return loadProblems_; }
  // Writes a catalog file from the tree of `Structure` and the settings of the maps in
  // MapCollection, atomically and readable by the owner only (it holds passwords). Changes
  // no member. `mayReplace` is asked right before the file is replaced; false from it leaves
  // the file as it was and Save returns false.
  [[nodiscard]] bool Save(const std::string& File, const CatalogStructure& Structure, const Platform::ReplaceCheck& mayReplace = {}) const;
  // The catalog file Save writes, as text.
  std::string CatalogText(const CatalogStructure& Structure) const;

  // Writes the custom layers atomically; errors come from "NBRMapManager:SaveCustomLayers".
  // The file is written over only as the last load or save left it (Platform::KnownFile): one
  // that did not load whole is kept aside first, or, with no copy, left as it is. False when the file was left as it
  // is (it changed since it was read, or could not be read whole): this session's version is then
  // kept beside it as <name>.unsaved and a file notice says so. After a load in part it writes
  // the file without the layers that did not load: the user is asked first (LoadedInPart).
  [[nodiscard]] bool SaveCustomLayers(const std::string& File);
  // The save nobody is asked about (the exit's): as SaveCustomLayers, but a file loaded in part
  // is left as it is, so that the next start tells the partial load again; a change of this
  // session's is kept beside it as <name>.unsaved and a file notice says so.
  [[nodiscard]] bool SaveCustomLayersUnasked(const std::string& File);
  // Appends the layers of a custom-layers file (it does not empty the collection first);
  // errors come from "NBRMapManager:LoadCustomLayers", the layers read before one that
  // fails stay.
  void LoadCustomLayers(const std::string& File);
  // The last load met a file that was there but did not load whole, and no save has written
  // it since: the layers from the failing one on are not in the collection. They are in the
  // copy of the file as it was (KeptAside); with no copy the file is not written in this session.
  bool LoadedInPart() const { return loadedInPart_; }
  const std::optional<std::filesystem::path>& KeptAside() const { return layersFile_.KeptAside(); }

  MapManagerEvents Events;

 private:
  // The custom-layers file's text.
  std::string CustomLayersText();
  std::shared_ptr<Map> Find(std::string_view id) const;
  void LoadLayer(const Platform::XmlNode& element);
  std::string ExpandAppPath(std::string_view text) const;

  const Platform::Clock& clock_;
  std::string appPath_;
  // The custom-layers file as last read or written: nothing else is written over.
  Platform::KnownFile layersFile_;
  bool loadedInPart_ = false;
  std::shared_ptr<NBRMap::LayerCollection> layers_;
  Platform::Date lastUpdated_ = 0;
  std::string catalogVersion_;
  std::string title_;
  bool checked_ = false;
  std::shared_ptr<NBRMap::MapCollection> maps_;
  std::string toXml_;
  std::vector<std::string> loadProblems_;
};

}  // namespace NBRMap
