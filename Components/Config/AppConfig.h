#pragma once
// The settings of the programs as applications: program folder, the documents they open,
// start-up and shut-down switches, time zone, log size limit and main-window placement.
// A plain property bag; the configuration manager writes and reads it.
#include <cstdint>
#include <string>

namespace NBRConfig {

struct AppConfig {
  bool Splash = false;
  std::string CatalogProject;
  std::string CityFile;
  std::int16_t FormWindowState = 0;  // 0 normal, 1 minimised, 2 maximised
  std::int32_t MaxShapes = 0;
  bool UseLastCatalog = false;
  std::string FilterFile;
  std::string MapProject;
  std::string AppPath;   // the program folder; never written to the file
  std::string Version;   // as last loaded; the file always gets "2.0"
  std::int16_t ConsoleLogSize = 0;  // kilobytes; 0 or less means no limit
  bool ClearCacheOnExit = false;
  std::int16_t LocalTime = 0;  // whole hours from UTC to local time
  std::int16_t SystemState = 0;  // written, never read back
  std::int32_t FormHeight = 0;  // twips
  std::int32_t FormWidth = 0;
  std::int16_t FormTop = 0;
  std::int16_t FormLeft = 0;
  std::string DefaultCatalog;
  // The per-user identifier sent with position reports; kept out of the file.
  std::string UserIdentifier;

  // The appconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
