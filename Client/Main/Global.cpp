#include "Global.h"


#include <QDate>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "AppName.h"
#include "Branding.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "CurlLibrary.h"
#include "WebGet.h"
#include "ErrorController.h"
#include "FileNotices.h"
#include "KnownFile.h"
#include "LayerCollection.h"
#include "LocationSet.h"
#include "LaunchTrace.h"
#include "MainForm.h"
#include "MapManager.h"
#include "ProgramVersion.h"
#include "Prompt.h"
#include "Protocol.h"
#include "QtEventPump.h"
#include "QueueManager.h"
#include "SAPManager.h"
#include "SettingsStore.h"
#include "SplashForm.h"
#include "StartSettings.h"
#include "StormTrackingManager.h"
#include "UpdateCheck.h"
#include "Util.h"
#include "Xml.h"

namespace NBRClient {

namespace {

constexpr char kEdition[] = "Storm Edition";
constexpr char kRestartSource[] = "MainForm:cmdFileRestartDLE_Click";
constexpr char kCheckSource[] = "Global:CheckUpdates";
constexpr char kDefaultWebSite[] = "https://www.nimbrel.example";
constexpr std::size_t kMaxVersionFile = 64 * 1024;

Global* current = nullptr;

Console* TheConsole(const std::shared_ptr<ErrorController>& controller) {
  return controller ? controller->GetConsole().get() : nullptr;
}

// The fetch of the version file: the address is the settings' own (NamedBy empty), and the
// whole walk, redirects and look-ups included, is bounded in time.
WebGetRequest VersionFileRequest(const std::string& url, std::optional<NBRDownload::WebProxy> proxy) {
  WebGetRequest request;
  request.Walk.URL = url;
  request.Walk.MaxRedirects = kDocumentRedirects;
  request.Walk.ConnectSeconds = 10;
  request.Walk.Proxy = std::move(proxy);
  request.MaxBytes = kMaxVersionFile;
  request.Total = std::chrono::seconds(20);
  return request;
}

// The version file of a fetch that ended well; raises in words for one that did not.
const std::string& VersionFile(const WebGetReply& reply) {
  const auto fail = [](const std::string& why) { Platform::Raise(-2147012889, kCheckSource, "Download failed: " + why); };
  if (reply.TooLarge) fail("the version file is larger than " + std::to_string(kMaxVersionFile) + " bytes");
  if (reply.TimedOut) fail("no complete reply within 20 seconds");
  if (reply.Outcome.Code != CURLE_OK) fail(reply.Outcome.Description);
  if (reply.Outcome.Status >= 400) fail("the server answered " + std::to_string(reply.Outcome.Status));
  return reply.Body;
}

}  // namespace

Global::Global(Options options) : options_(std::move(options)) {
  if (!options_.Prompt) options_.Prompt = std::make_shared<DesktopPrompt>();
  prompt_ = std::make_shared<ClosablePrompt>(options_.Prompt);
  if (!options_.Clock) options_.Clock = &Platform::SystemClock::Instance();
  if (!options_.DownloadHost.Pump) {
    pump_ = std::make_unique<QtEventPump>();
    options_.DownloadHost.Pump = pump_.get();
  }
  if (!options_.DownloadHost.Clock) options_.DownloadHost.Clock = options_.Clock;
  updateCheck_ = std::make_unique<UpdateCheck>(
      [this](const WebGetReply& reply, bool showLatest) { AnswerUpdateCheck(reply, showLatest); });
  current = this;
}

Global::~Global() {
  // Nothing of the check answers while the program goes.
  updateCheck_->End();
  frmMain.reset();
  ReleaseComponents();
  g_SAPManager.reset();
  if (current == this) {
    current = nullptr;
    Platform::SetFileNoticeSink({});
  }
}

Global* Global::Current() { return current; }

NBRClient::Prompt& Global::Prompt() const { return *prompt_; }

void Global::CloseDialogs() {
  prompt_->Close();
  updateCheck_->End();
  if (fileNotices_) fileNotices_->KeepForNextStart();
}

void Global::Step(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "Startup");
    if (Console* console = TheConsole(g_ErrorController)) console->OutputError("Startup", error.Number(), error.Description());
  }
}

Global::StartResult Global::Main() {
  g_EditionName = kEdition;
  BrandApplication();
  auto& context = ClientContext::Instance();
  try {
    context.programFolder = options_.ProgramFolder;
    context.clock = options_.Clock;
    g_ErrorController = std::make_shared<ErrorController>(options_.ProgramFolder, *options_.Clock,
                                                          ErrorController::ContextLogSize());
    context.errorController = g_ErrorController;
  } catch (...) {
    return StartResult::Failed;
  }
  Console& console = *g_ErrorController->GetConsole();
  // What the file rule did to a user's file (kept aside, left as it is) is told where errors
  // are, and where the user looks.
  fileNotices_ = std::make_unique<FileNotices>(*prompt_, UnseenNoticesFile(options_.ProgramFolder));
  Platform::SetFileNoticeSink([errors = std::weak_ptr<ErrorController>(g_ErrorController),
                               notices = fileNotices_.get()](const std::string& text) {
    if (Console* console = TheConsole(errors.lock())) console->OutputError("Files", 75, text);
    notices->Tell(text);
  });
  Step([&] {
    console.OutputLine("Nimbrel Version " + ProgramVersion::Full() + " " + g_EditionName);
    console.OutputLine("Copyright (c) " + std::to_string(QDate::currentDate().year()) +
                       " the Nimbrel developers. All rights reserved.");
    console.OutputLine("");
  });
  LaunchTrace::Mark("start procedure");
  CreateComponents();
  Step([&] {
    console.OutputLine("");
    console.OutputLine("Loading Configuration...");
  });
  // The values the start sets in the per-user settings are its own, not the user's.
  Platform::DefaultSettingsStore().StartValuesFollow(kApp);
  LoadConfiguration();
  Step([&] { AssignUserIdentifier(); });
  Step([&] {
    console.OutputLine("");
    console.OutputLine("Setting Application Timezone...");
    const Platform::Date utc = options_.Clock->UtcNow();
    const Platform::Date local = Platform::UtcToLocal(utc);
    g_ConfigurationManager->AppConfig->LocalTime =
        static_cast<std::int16_t>(Platform::BoundariesCrossed(Platform::DateUnit::Hour, utc, local));
  });
  Step([&] { LoadDataFeedURLs("", nullptr); });
  Step([&] {
    console.OutputLine("Loading Perimeter...");
    NoteIfNotThere("the alert perimeters", g_ConfigurationManager->PerimeterFile(), "no perimeter alerts this session");
    g_SAPManager->Load(g_ConfigurationManager->PerimeterFile());
  });
  Step([&] {
    console.OutputLine("Loading Custom Layers...");
    g_MapManager->AppPath(options_.ProgramFolder.string());
    NoteIfNotThere("the custom layers", g_ConfigurationManager->CustomLayersFile(),
                   "no custom layers this session, My Locations among them");
    g_MapManager->LoadCustomLayers(g_ConfigurationManager->CustomLayersFile());
  });
  Step([&] {
    if (const auto& layers = g_MapManager->LayerCollection())
      for (const auto& layer : *layers)
        // A set partly there is told by its own read, in words for that.
        if (layer && layer->Title == LocationSet::kLayerName && !LocationSet::PartlyThere(g_MapManager->FileOf(*layer)))
          NoteIfNotThere("My Locations", g_MapManager->FileOf(*layer), "your locations are not on the maps this session");
  });
  Step([&] {
    NoteIfNotThere("the default catalog", g_ConfigurationManager->DefaultCatalogFile(), "no maps in the catalog this session");
    console.OutputLine("Loading Client Interface...");
    LaunchTrace::Mark("settings read");
    frmMain = std::make_unique<MainForm>(*this);
    LaunchTrace::Mark("main window made");
  });
  bool agreed = true;
  Step([&] {
    console.OutputLine("Splash Screen...");
    agreed = ShowSplash();
  });
  if (!agreed) return StartResult::Quit;
  if (!frmMain) return StartResult::Failed;
  const bool initialized = frmMain->Initialize();
  if (!initialized) {
    Platform::DefaultSettingsStore().TakeAsUnchanged(kApp);
    return StartResult::Failed;
  }
  LaunchTrace::Mark("main window shown");
  StartEngine();
  LaunchTrace::Mark("engine started");
  // The engine's window opens over the client's; the user works in the client.
  Step([&] {
    frmMain->raise();
    frmMain->activateWindow();
  });
  // What the start could not read of the user's files: one notice among the start's.
  if (!notReadAtStart_.empty()) Platform::TellFileNotice(NotReadAtStartNotice(notReadAtStart_));
  // Over the main window, once it is in front.
  fileNotices_->ShowOver(frmMain.get());
  Step([&] {
    console.OutputLine("Loading Startup Defaults...");
    frmMain->LoadStartupDefaults();
  });
  // The values the start set, its last check for updates included, are no change of the user's.
  Platform::DefaultSettingsStore().TakeAsUnchanged(kApp);
  console.OutputLine("");
  console.OutputLine("System ready.");
  console.OutputLine("");
  LaunchTrace::Mark("System ready.");
  return StartResult::Ready;
}

void Global::NoteIfNotThere(const std::string& what, const std::string& file, const std::string& meaning) {
  std::error_code unreachable;
  if (!file.empty() && !std::filesystem::exists(file, unreachable)) notReadAtStart_.push_back({what, file, meaning});
}

void Global::CreateComponents() {
  Console& console = *g_ErrorController->GetConsole();
  const auto component = [&](const char* title, const std::function<std::string()> create) {
    Step([&] {
      console.OutputLine(title);
      console.Output("v" + create());
    });
  };
  component("Nimbrel Configuration Components ", [&] {
    g_ConfigurationManager = std::make_shared<NBRConfig::ConfigurationManager>();
    ClientContext::Instance().configurationManager = g_ConfigurationManager;
    return g_ConfigurationManager->Version();
  });
  component("Nimbrel Map Manager ", [&] {
    g_MapManager = std::make_shared<NBRMap::MapManager>(*options_.Clock);
    return g_MapManager->Version();
  });
  component("Nimbrel Queue Manager ", [&] {
    g_QueueManager = std::make_shared<NBRDownload::QueueManager>();
    return g_QueueManager->Version();
  });
  component("Nimbrel Download Controller ", [&] {
    g_DownloadController = std::make_shared<NBRDownload::DownloadController>(options_.DownloadHost);
    return g_DownloadController->Version();
  });
  component("Nimbrel Storm Tracking Manager ", [&] {
    g_StormTrackingManager = std::make_shared<NBRSTManager::StormTrackingManager>(*options_.Clock);
    return g_StormTrackingManager->Version();
  });
  component("Nimbrel Storm Alert Perimeter ", [&] {
    g_SAPManager = std::make_shared<NBRSAP::SAPManager>();
    return g_SAPManager->Version();
  });
}

void Global::LoadConfiguration() {
  Step([&] {
    if (!g_ConfigurationManager) Platform::Raise(Platform::ObjectNotSet, "Startup", "Object variable not set");
    StartSettings::Load(*g_ConfigurationManager, options_.ProgramFolder);
  });
}

// One identifier per user, made at the first start and kept with the per-user settings: the
// position reports carry it and the position list recognises the user's own report by it.
void Global::AssignUserIdentifier() {
  auto& settings = Platform::DefaultSettingsStore();
  std::string id = settings.Get(kApp, "UserSettings", "UserIdentifier", "");
  if (id.empty()) {
    id = Util::NewGuid();
    settings.Set(kApp, "UserSettings", "UserIdentifier", id);
  }
  g_ConfigurationManager->AppConfig->UserIdentifier = id;
}

bool Global::ShowSplash() {
  if (!g_ConfigurationManager || !g_ConfigurationManager->AppConfig->Splash) return true;
  SplashForm splash(*g_ConfigurationManager->AppConfig, *prompt_, frmMain.get());
  return prompt_->ShowModal(splash) != SplashForm::Quit;
}

// The engine starts beside the window and the cached products: nothing waits for it but the
// downloads, which the queue pane holds back until it answers.
void Global::StartEngine() {
  Console& console = *g_ErrorController->GetConsole();
  console.OutputLine("");
  console.OutputLine("Starting Download Engine...");
  Step([&] {
    if (!g_DownloadController) Platform::Raise(Platform::ObjectNotSet, "Startup", "Object variable not set");
    std::weak_ptr<ErrorController> errors = g_ErrorController;
    g_DownloadController->OnEngineFailed.Connect([this, errors](std::int32_t number, const std::string& description) {
      const char* source = std::exchange(restartingEngine_, false) ? kRestartSource : "Startup";
      if (Console* console = TheConsole(errors.lock())) console->OutputError(source, number, description);
    });
    // An engine that crashed or was killed is told once, in the console and the error log.
    g_DownloadController->OnEngineEnded.Connect([errors](const std::string& how) {
      if (Console* console = TheConsole(errors.lock()))
        console->OutputError("Download Engine", NBRDownload::Protocol::kEngineEnded,
                             "The Download Engine ended without being asked: " + how);
    });
    // So is one replaced because it stopped answering.
    g_DownloadController->OnEngineRestarting.Connect([errors](const std::string& why) {
      if (Console* console = TheConsole(errors.lock()))
        console->OutputError("Download Engine", NBRDownload::Protocol::kEngineRestarted, why);
    });
    g_DownloadController->OnEngineReady.Connect([this, errors] {
      if (!std::exchange(restartingEngine_, false)) return;
      if (Console* console = TheConsole(errors.lock())) console->OutputLine("Download Engine restarted.");
    });
    g_DownloadController->Start(g_ConfigurationManager);
  });
}

void Global::RestartEngine() {
  if (!g_DownloadController || !g_ConfigurationManager) return;
  WriteLine("Restarting Download Engine...");
  try {
    g_DownloadController->Broadcast("SHUTDOWN");
    // Not left for the next download to find the engine silent: that costs the user seconds
    // of a client waiting on an engine that is gone.
    restartingEngine_ = true;
    g_DownloadController->Start(g_ConfigurationManager);
  } catch (...) {
    restartingEngine_ = false;
    ReportCaught(kRestartSource);
  }
}

void Global::LoadDataFeedURLs(const std::string& suffix, NBRDownload::QueueManager* queue) {
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(options_.ProgramFolder / "stormtracking.config");
  if (!doc.HasRoot() || !g_ConfigurationManager) return;
  const auto& st = g_ConfigurationManager->STConfig;
  auto& settings = Platform::DefaultSettingsStore();
  for (const Platform::XmlNode& product : doc.Root().ChildElements()) {
    try {
      const Platform::XmlNode idNode = product.FirstChild("id");
      const Platform::XmlNode urlNode = product.FirstChild("url" + suffix);
      if (!idNode || !urlNode) continue;
      const std::string id = idNode.Text();
      const std::string url = urlNode.Text();
      // Downloads send the catalog map, so it must follow the site as well as the queue entry.
      const auto toQueue = [&](const char* key) {
        if (queue)
          if (const auto entry = queue->Item(key)) entry->URL = url;
        if (g_MapManager && g_MapManager->MapCollection())
          if (const auto map = g_MapManager->MapCollection()->Item(key)) map->URL = url;
      };
      if (id == "STWarnings") {
        toQueue("STWarnings");
        st->WarningConfig->URL = url;
      } else if (id == "STWatches") {
        toQueue("STWatches");
        st->WatchConfig->URL = url;
      } else if (id == "STSA") {
        toQueue("STSA");
        st->StormAttributesConfig->URL = url;
      } else if (id == "STMD") {
        toQueue("STMD");
        st->MDConfig->URL = url;
      } else if (id == "STSPC") {
        toQueue("STSPC");
        st->OutlookConfig->URL = url;
      } else if (id == "STOBS") {
        toQueue("STOBS");
        st->METARConfig->URL = url;
      } else if (id == "STReports") {
        toQueue("STReports");
        settings.Set(kApp, "StormTracking", "StormReportsURL", url);
      } else if (id == "STPosTrack") {
        toQueue("STPosTrack");
        settings.Set(kApp, "StormTracking", "PosTrackURL", url);
      }
    } catch (...) {
      // A product that cannot be applied keeps its address.
    }
  }
}

std::string Global::WebSite() const {
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(options_.ProgramFolder / "stormtracking.config");
  std::string site = kDefaultWebSite;
  if (doc.HasRoot())
    if (const Platform::XmlNode node = doc.Root().FirstChild("website")) {
      const std::string text = node.Text();
      if (IsWebAddress(QString::fromStdString(text))) site = text;
    }
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

void Global::CheckUpdates(bool showLatest) {
  if (updateCheck_->Join(showLatest)) return;
  // The answer may take a while: the user who asked sees at once that it is coming.
  if (showLatest) WriteLine("Checking for updates...");
  UpdateCheckStep(showLatest, [&] {
    // libcurl is opened and started here on the window thread, never beside other threads.
    const NBRDownload::CurlApi& curl = Curl(kCheckSource);
    updateCheck_->Start(curl,
                        VersionFileRequest(WebSite() + "/version.xml",
                                           ConfiguredProxy(g_ConfigurationManager ? g_ConfigurationManager->ConnConfig.get() : nullptr)),
                        showLatest);
  });
}

bool Global::CheckingForUpdates() const { return updateCheck_->Running(); }

void Global::AnswerUpdateCheck(const WebGetReply& reply, bool showLatest) {
  UpdateCheckStep(showLatest, [&] {
    const Platform::XmlDocument doc = Platform::XmlDocument::Parse(VersionFile(reply));
    if (!doc.HasRoot()) Platform::Raise(91, kCheckSource, "The version file is not a valid document");
    const std::optional<std::string> version = doc.Root().Attribute("version");
    const Platform::XmlNode urlNode = doc.Root().FirstChild("url");
    if (!version || !urlNode) Platform::Raise(91, kCheckSource, "Object variable not set");
    const std::string url = urlNode.Text();
    QWidget* parent = frmMain.get();
    if (!ProgramVersion::IsNewer(*version)) {
      if (showLatest)
        prompt_->Inform(parent, QString::fromStdString("Nimbrel " + g_EditionName + " " + ProgramVersion::MajorMinor()),
                        "You have the latest version.");
      return;
    }
    // The address is shown with the question, and only a web address is ever opened.
    const QString question = QString("There is a newer version available, download now?\n\n%1").arg(QString::fromStdString(url));
    if (prompt_->AskYesNo(parent, QString::fromStdString("Nimbrel " + g_EditionName), question))
      if (!prompt_->OpenUrl(QString::fromStdString(url)))
        Platform::Raise(Platform::InvalidArgument, kCheckSource, "Not a web address: " + url);
  });
}

void Global::UpdateCheckStep(bool showLatest, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), kCheckSource);
    ReportError(kCheckSource, error);
    // A check the user asked for gets its answer where the status bar shows it (the newest
    // console line), in words, without a message box.
    if (showLatest) WriteLine("Could not check for updates: " + error.Description());
  }
}

void Global::ReleaseComponents() {
  g_StormTrackingManager.reset();
  g_QueueManager.reset();
  g_DownloadController.reset();
  g_MapManager.reset();
  auto& context = ClientContext::Instance();
  if (context.errorController == g_ErrorController) context.errorController.reset();
  g_ErrorController.reset();
  if (context.configurationManager == g_ConfigurationManager) context.configurationManager.reset();
  g_ConfigurationManager.reset();
}

}  // namespace NBRClient
