#pragma once
// The process-wide objects of the client and its start procedure: creates the components in
// their fixed order, loads and backs up app.config, applies the data feed addresses, loads
// perimeters and custom layers, shows the disclaimer, builds the main window, starts the
// download engine and reloads the cached products, reporting every step on the console.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "DownloadController.h"
#include "FileNotices.h"
#include "WindowFactories.h"

namespace NBRConfig {
class ConfigurationManager;
}
namespace NBRMap {
class MapManager;
}
namespace NBRSTManager {
class StormTrackingManager;
}
namespace NBRSAP {
class SAPManager;
}
namespace NBRDownload {
class QueueManager;
}

namespace NBRClient {

class ErrorController;
class MainForm;
class ClosablePrompt;
class FileNotices;
class Prompt;
class UpdateCheck;
struct WebGetReply;

class Global {
 public:
  struct Options {
    // The program folder (data root).
    std::filesystem::path ProgramFolder;
    // Questions, dialogs and the browser; the desktop's when none is given.
    std::shared_ptr<NBRClient::Prompt> Prompt;
    const Platform::Clock* Clock = nullptr;
    // How the download controller waits and starts the engine; the client's event loop and
    // the engine beside this program unless a test says otherwise.
    NBRDownload::DownloadController::Host DownloadHost;
    // The pane, map and settings windows the main window hosts.
    WindowFactories Windows;
  };

  enum class StartResult { Ready, Quit, Failed };

  explicit Global(Options options);
  ~Global();
  Global(const Global&) = delete;
  Global& operator=(const Global&) = delete;

  // The one instance of the process, while it lives.
  static Global* Current();

  // The start procedure. Ready: the main window is shown and the client runs on events.
  // Quit: the user left at the disclaimer; nothing was saved and nothing must be.
  // Failed: the main window could not be built (already reported).
  StartResult Main();

  // Applies the product addresses of stormtracking.config ("url" followed by suffix) to the
  // settings, the per-user values and, when given, the download queue. Reports nothing.
  void LoadDataFeedURLs(const std::string& suffix, NBRDownload::QueueManager* queue);
  // Offers the download page of a newer version; with showLatest also confirms an
  // up-to-date program. The version file is fetched beside the window, which goes on
  // meanwhile; the answer comes on the window's thread when the file has come. A check asked
  // for while one is under way is answered by it, as a check the user asked for when they did.
  void CheckUpdates(bool showLatest);
  // True while the version file is being fetched.
  bool CheckingForUpdates() const;
  // The maker's web site, without a trailing "/": stormtracking.config's "website" element
  // when present, else the built-in address.
  std::string WebSite() const;

  // The user's restart of the download engine: the engine is told to end and a new one is
  // started at once; the console says so, and says when the new engine answers.
  void RestartEngine();

  // Releases the components in the shut-down's order (the perimeters stay to the end).
  void ReleaseComponents();

  const std::filesystem::path& ProgramFolder() const { return options_.ProgramFolder; }
  // Every question, notice and modal window of the client goes through this prompt.
  NBRClient::Prompt& Prompt() const;
  // From now on the prompt shows nothing and a check for updates under way is ended: the main
  // window is unloading.
  void CloseDialogs();
  const Platform::Clock& Clock() const { return *options_.Clock; }
  const WindowFactories& Windows() const { return options_.Windows; }

  std::string g_EditionName;
  std::shared_ptr<ErrorController> g_ErrorController;
  std::shared_ptr<NBRConfig::ConfigurationManager> g_ConfigurationManager;
  std::shared_ptr<NBRMap::MapManager> g_MapManager;
  std::shared_ptr<NBRDownload::QueueManager> g_QueueManager;
  std::shared_ptr<NBRDownload::DownloadController> g_DownloadController;
  std::shared_ptr<NBRSTManager::StormTrackingManager> g_StormTrackingManager;
  std::shared_ptr<NBRSAP::SAPManager> g_SAPManager;
  std::unique_ptr<MainForm> frmMain;

 private:
  void Step(const std::function<void()>& step);
  void CreateComponents();
  void LoadConfiguration();
  void AssignUserIdentifier();
  bool ShowSplash();
  void StartEngine();
  // The update check's answer to the version file fetched, on the window's thread.
  void AnswerUpdateCheck(const WebGetReply& reply, bool showLatest);
  // A failure of a step of the update check is logged, and told where the user looks when
  // they asked for the check.
  void UpdateCheckStep(bool showLatest, const std::function<void()>& step);
  // A user's file the start needs that is not there: named in the start's one notice.
  void NoteIfNotThere(const std::string& what, const std::string& file, const std::string& meaning);

  Options options_;
  std::shared_ptr<ClosablePrompt> prompt_;
  std::unique_ptr<FileNotices> fileNotices_;
  std::vector<NotReadAtStart> notReadAtStart_;
  std::unique_ptr<NBRDownload::EventPump> pump_;
  // Its end, with Global's, ends a fetch under way.
  std::unique_ptr<UpdateCheck> updateCheck_;
  // A restart asked for by the user is under way: the engine's answer or failure is its.
  bool restartingEngine_ = false;
};

}  // namespace NBRClient
