#pragma once
// The catalog editor's start-up and the objects that live for its whole run: its own
// settings (read from app.config, never written), its own map manager holding the catalog
// being edited, and the unsaved-changes flag that every window shares.
#include <filesystem>
#include <memory>
#include <string>

#include "ConfigurationManager.h"
#include "DateTime.h"
#include "EditorPrompt.h"
#include "MapManager.h"

namespace NBRCatalogEditor {

class MainForm;

class Global {
 public:
  struct Options {
    std::filesystem::path ProgramFolder;
    // The catalog file to open at start; empty for none. Taken whole, as given.
    std::string CommandLine;
    // Answers every question; the desktop's dialogs when empty.
    std::shared_ptr<NBRClient::Prompt> Prompt;
    std::shared_ptr<EditorPrompt> Questions;
    const Platform::Clock* Clock = nullptr;  // the system clock when empty
  };

  explicit Global(Options options);
  ~Global();
  Global(const Global&) = delete;
  Global& operator=(const Global&) = delete;

  // Loads app.config, creates the map manager, loads the main window, centres and shows it.
  // Raises when app.config cannot be read: the editor does not start without it.
  void Main();

  const std::filesystem::path& ProgramFolder() const { return options_.ProgramFolder; }
  const std::string& CommandLine() const { return options_.CommandLine; }
  NBRClient::Prompt& Prompt() const { return *options_.Prompt; }
  EditorPrompt& Questions() const { return *options_.Questions; }
  const Platform::Clock& Clock() const { return *options_.Clock; }
  // The folder that AppConfig.AppPath names (the program folder once Main has run).
  std::filesystem::path AppPath() const;

  std::unique_ptr<NBRConfig::ConfigurationManager> g_ConfigurationManager;
  std::unique_ptr<NBRMap::MapManager> g_MapManager;
  bool g_CatalogChanged = false;
  std::unique_ptr<MainForm> frmMain;

 private:
  Options options_;
};

}  // namespace NBRCatalogEditor
