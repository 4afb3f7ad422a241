#pragma once
// The root of the settings model: each program creates one, reaches every section through
// it and reads and writes the settings file app.config with it.
//
// The sections are shared objects: reading a member hands out the held section itself
// (changes through it are seen by every holder), assigning one replaces it.
#include <memory>
#include <string>
#include <string_view>

#include "APRSConfig.h"
#include "AppConfig.h"
#include "ConnConfig.h"
#include "GPSConfig.h"
#include "KnownFile.h"
#include "LayerConfig.h"
#include "PerimeterConfig.h"
#include "STConfig.h"

namespace Platform {
class XmlNode;
}

namespace NBRConfig {

class ConfigurationManager {
 public:
  // Created in this order and released in the reverse one.
  std::shared_ptr<NBRConfig::AppConfig> AppConfig = std::make_shared<NBRConfig::AppConfig>();
  std::shared_ptr<NBRConfig::GPSConfig> GPSConfig = std::make_shared<NBRConfig::GPSConfig>();
  std::shared_ptr<NBRConfig::APRSConfig> APRSConfig = std::make_shared<NBRConfig::APRSConfig>();
  std::shared_ptr<NBRConfig::ConnConfig> ConnConfig = std::make_shared<NBRConfig::ConnConfig>();
  std::shared_ptr<NBRConfig::PerimeterConfig> PerimeterConfig = std::make_shared<NBRConfig::PerimeterConfig>();
  std::shared_ptr<NBRConfig::STConfig> STConfig = std::make_shared<NBRConfig::STConfig>();
  std::shared_ptr<NBRConfig::LayerConfig> LayerConfig = std::make_shared<NBRConfig::LayerConfig>();

  // The library's own version, "2.1.0".
  std::string Version() const;

  // Takes every section of `other` in place of its own, as read (TakeAsUnchanged); the
  // settings file this manager read and writes stays its own.
  void TakeSettings(const ConfigurationManager& other);

  // Reads every section from the settings file. Nothing is reset first: what the file does
  // not carry keeps its value, and list-valued settings get the file's entries appended.
  // The first missing or bad value ends the load with its run-time error; what was read
  // before it stays set.
  void Load(const std::string& File);

  // Writes every section to the file, replacing it atomically and readable by its owner only
  // (it holds passwords), only over the file as the last load or save left it
  // (Platform::KnownFile). On any failure the old file is left whole. False when the file was left as it
  // is (it changed since it was read, or could not be read whole): this session's version is then
  // kept beside it as <name>.unsaved and a file notice says so.
  [[nodiscard]] bool Save(const std::string& File) const;
  // The settings as they are now hold no change of the user's: a save of them that finds the
  // file in another state keeps no copy beside it (Platform::KnownFile::Holds). Each load's
  // end does so; the start again once it has set its own values. A save never does.
  void TakeAsUnchanged() const;

  // The file a name held in these settings stands for at use. A name is held and written back
  // as the user wrote it, "{app_path}" replaced as it is read; at use a relative name is the file
  // in the program folder (AppConfig.AppPath, the folder of app.config), whatever the working
  // folder, and an absolute one stays. An empty name names no file.
  std::string FileAtUse(std::string_view name) const;
  // Every file the settings name, at use: the perimeter, custom-layers, default catalog,
  // region filter, city list and catalog-project files; an alert sound is FileAtUse of its style's
  // AlertSound.
  std::string PerimeterFile() const;
  std::string CustomLayersFile() const;
  std::string DefaultCatalogFile() const;
  std::string FilterFile() const;
  std::string CityFile() const;
  std::string CatalogProjectFile() const;

 private:
  // The settings file's text.
  std::string Text() const;
  // Replaces every "{app_path}", in any letter case, by the current AppConfig.AppPath.
  std::string ResolvePath(std::string_view text) const;

  void LoadAppConfig(const Platform::XmlNode& element);
  void LoadConnConfig(const Platform::XmlNode& element);
  void LoadGPSConfig(const Platform::XmlNode& element);
  void LoadAPRSConfig(const Platform::XmlNode& element);
  void LoadPerimeterConfig(const Platform::XmlNode& element);
  void LoadLayerConfig(const Platform::XmlNode& element);
  void LoadSTConfig(const Platform::XmlNode& element);

  // The settings file as last read or written: nothing else is written over.
  mutable Platform::KnownFile file_;
};

}  // namespace NBRConfig
