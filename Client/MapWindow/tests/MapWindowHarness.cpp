/*
 * Sets up and tears down what a map window needs in a test. The constructor copies the demo data
 * to a temporary folder, replaces the process-wide settings store and ClientContext, and builds
 * the managers, tools and style list. Build hands these to each window through MakeHost, and Open
 * then loads a map into it. Save turns a window into an image once pending events and background
 * frames are done. Since the store and the context are global, two harnesses must not live at the
 * same time.
 */
#include "MapWindowHarness.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "ErrorController.h"
#include "GPSPosition.h"
#include "MapManager.h"
#include "QueueManager.h"
#include "SAPManager.h"
#include "StormTrackingManager.h"
#include "Viewer.h"

namespace NBRClient::Testing {

namespace {

const std::filesystem::path kDemo = std::filesystem::path(NBR_SOURCE_DIR) / "demo";

// QApplication keeps a reference to argc and uses argv for its whole life, so both are static. An
// application that already exists is reused, and one made here is never deleted, so it outlives
// each harness.
QApplication& App() {
  static int argc = 1;
  static char name[] = "NBRClientMapWindowTests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return *static_cast<QApplication*>(QApplication::instance());
}

std::filesystem::path MakeTempFolder() {
  // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real folder
  // name.
  std::string pattern = (std::filesystem::temp_directory_path() / "nbrmapwindow-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

}  // namespace

Platform::Date MapWindowHarness::FeedEvening() { return Platform::MakeDate(2024, 5, 20, 22, 30); }

MapWindowHarness::MapWindowHarness() : folder_(MakeTempFolder()), clock_(FeedEvening()) {
  // Qt needs the application before any widget, and the menu and combo box below are widgets.
  App();
  namespace fs = std::filesystem;
  // Catalogs must exist before copy_file, which creates no parent folder. Data is missing from
  // this list because the recursive copy creates it.
  for (const char* sub : {"Cache", "Temp", "Legends", "Symbols", "Icons", "catalogs"}) fs::create_directories(folder_ / sub);
  fs::copy(kDemo / "data", folder_ / "data", fs::copy_options::recursive);
  fs::copy_file(kDemo / "catalogs" / "demo.nbr", folder_ / "catalogs" / "demo.nbr");

  settings_ = std::make_shared<Platform::MemorySettingsStore>();
  Platform::SetDefaultSettingsStore(settings_);
  auto& context = ClientContext::Instance();
  context.Reset();
  errors_ = std::make_shared<ErrorController>(folder_, clock_);
  config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  config_->AppConfig->AppPath = folder_.string();
  context.errorController = errors_;
  context.configurationManager = config_;
  context.programFolder = folder_;
  // The context keeps a bare pointer to a member, so the destructor must reset the context before
  // clock_ goes.
  context.clock = &clock_;

  maps_ = std::make_shared<NBRMap::MapManager>();
  maps_->AppPath(folder_.string());
  maps_->Load((folder_ / "catalogs" / "demo.nbr").string());
  queue_ = std::make_shared<NBRDownload::QueueManager>();
  stm_ = std::make_shared<NBRSTManager::StormTrackingManager>(clock_);
  gps_ = std::make_shared<GPSPosition>();
  sap_ = std::make_shared<NBRSAP::SAPManager>(settings_);
  config_->PerimeterConfig->Filepath = (folder_ / "perimeters.xml").string();

  contextMenu_ = std::make_unique<QMenu>();
  for (const DocumentForm::ToolSpec& spec : DocumentForm::ToolTable()) {
    auto tool = std::make_unique<QAction>(spec.caption);
    tool->setCheckable(spec.checkable);
    // A tool without a bar goes into the context menu. The menu does not take ownership; tools_
    // keeps every action alive.
    if (!spec.bar) contextMenu_->addAction(tool.get());
    tools_[spec.key] = std::move(tool);
  }

  styles_ = std::make_unique<QComboBox>();
  const QDir data(QString::fromStdString((folder_ / "data").string()));
  // Each item shows the file name and carries the absolute path as its data.
  for (const QString& file : data.entryList({"*.ttkgp"}, QDir::Files, QDir::Name))
    if (file != "catalog.ttkgp") styles_->addItem(file, data.absoluteFilePath(file));
  styles_->setCurrentIndex(styles_->count() > 0 ? 0 : -1);

  CacheMapImage("DemoPlains", "plains.png", 5);
  CacheMapImage("DemoUSStates", "us-states.png", 5);
  CacheMapImage("DemoSoutheast", "southeast.png", 5);
  CacheMapImage("DemoGreatLakes", "great-lakes.png", 5);
}

// Windows go first, because their hosts hold bare pointers to the menu, tools, style selector and
// clock.
MapWindowHarness::~MapWindowHarness() {
  for (auto& window : owned_) window->Form_Unload();
  owned_.clear();
  windows_.clear();
  contextMenu_.reset();
  tools_.clear();
  styles_.reset();
  ClientContext::Instance().Reset();
  // A new empty store keeps this test's settings from reaching later code in the process.
  Platform::SetDefaultSettingsStore(std::make_shared<Platform::MemorySettingsStore>());
  std::error_code ec;
  // The error_code overload reports failure without throwing; an exception leaving a destructor
  // would end the test program.
  std::filesystem::remove_all(folder_, ec);
}

std::string MapWindowHarness::ConsoleText() const { return errors_->GetConsole()->GetOutput(); }

std::size_t MapWindowHarness::ConsoleCount(const std::string& text) const {
  const std::string lines = ConsoleLines();
  std::size_t n = 0;
  // The search moves on by one character, so overlapping matches count: "aa" is found twice in
  // "aaa".
  for (auto at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++n;
  return n;
}

// Text before the first marker is dropped, and text without a marker gives an empty string. "\r\n
// A\r\n B" becomes "A\nB\n": the first marker is at 0, the next at 4, so one character is taken
// from position 3.
std::string MapWindowHarness::ConsoleLines() const {
  // The console starts each line with "\r\n ".
  const std::string text = ConsoleText();
  constexpr std::string_view start = "\r\n ";
  std::string lines;
  for (std::size_t at = text.find(start); at != std::string::npos;) {
    const std::size_t next = text.find(start, at + start.size());
    lines += text.substr(at + start.size(), next == std::string::npos ? std::string::npos : next - at - start.size());
    lines += '\n';
    at = next;
  }
  return lines;
}

QAction* MapWindowHarness::Tool(const std::string& key) const {
  const auto it = tools_.find(key);
  return it == tools_.end() ? nullptr : it->second.get();
}

// The constructor does not call this, so a test that needs storm products must. The files are read
// from the demo folder itself, not from the temporary copy.
void MapWindowHarness::LoadFeeds() {
  const std::filesystem::path feeds = kDemo / "site" / "feeds";
  stm_->LoadOutlooks((feeds / "Outlooks.xml").string());
  stm_->LoadMD((feeds / "MD.xml").string());
  stm_->LoadWatches((feeds / "Watches.xml").string());
  stm_->LoadWarnings((feeds / "Warnings.xml").string());
  stm_->LoadStormAttributes((feeds / "SA.xml").string());
  stm_->LoadMETAR((feeds / "Obs.xml").string());
  stm_->LoadReports((feeds / "Reports.xml").string());
  stm_->LoadPositions((feeds / "PosTrack.xml").string());
}

std::shared_ptr<NBRMap::Map> MapWindowHarness::Map(const std::string& id) const {
  return maps_->MapCollection()->Item(id);
}

// The lambdas capture this, so no host may outlive the harness. Each window gets its own Host but
// shares the managers and tools; a change to one window's host leaves the others alone.
DocumentForm::Host MapWindowHarness::MakeHost() {
  DocumentForm::Host host;
  host.FindTool = [this](const std::string& key) { return Tool(key); };
  host.FindPopup = [this](const std::string& key) { return key == DocumentForm::kContextMenuKey ? contextMenu_.get() : nullptr; };
  host.StyleSelector = styles_.get();
  host.STM = stm_;
  host.GPS = gps_;
  host.MapManager = maps_;
  host.Queue = queue_;
  host.Config = config_;
  host.SAP = sap_;
  host.ProgramFolder = folder_;
  host.Clock = &clock_;
  // Returns the list as it stands at the call, so windows built later are included.
  host.MapWindows = [this] { return windows_; };
  return host;
}

DocumentForm& MapWindowHarness::Build(QSize size) {
  // Holding windows by unique_ptr keeps their addresses fixed when the vector grows, so earlier
  // references and the pointers in windows_ stay valid.
  owned_.push_back(std::make_unique<DocumentForm>(MakeHost()));
  DocumentForm& window = *owned_.back();
  windows_.push_back(&window);
  window.resize(size);
  // The main window shows a new map window in its document area before loading the map.
  window.show();
  QApplication::processEvents();
  return window;
}

DocumentForm& MapWindowHarness::Open(const std::string& mapID, QSize size) {
  DocumentForm& window = Build(size);
  window.SetTag(mapID);
  window.LoadMap(Map(mapID));
  return window;
}

void MapWindowHarness::WaitForMaps(QWidget& window) {
  QList<MapKit::Viewer*> maps = window.findChildren<MapKit::Viewer*>();
  // findChildren looks only at descendants, so a window that is itself a viewer is added here.
  if (auto* map = qobject_cast<MapKit::Viewer*>(&window)) maps.append(map);
  for (MapKit::Viewer* map : maps) map->WaitForBackgroundFrame();
}

QImage MapWindowHarness::Save(QWidget& window, const std::string& name) {
  window.show();
  // Delivers the pending show and resize events first, since they may start the frames waited for
  // next.
  QApplication::processEvents();
  WaitForMaps(window);
  const QImage image = window.grab().toImage();
  const std::filesystem::path shots = std::filesystem::path(NBR_BINARY_DIR) / "MapWindowShots";
  std::filesystem::create_directories(shots);
  image.save(QString::fromStdString((shots / (name + ".png")).string()));
  return image;
}

void MapWindowHarness::CacheMapImage(const std::string& mapID, const std::string& sitePicture, int minutesOld) {
  const QImage picture(QString::fromStdString((kDemo / "site" / "maps" / sitePicture).string()));
  const std::filesystem::path frame = folder_ / "Cache" / (mapID + "_1.jpg");
  // An unreadable source picture and a failed write both end in the exception. JPG is lossy, so
  // cached pixels can differ slightly from the source.
  if (picture.isNull() || !picture.save(QString::fromStdString(frame.string()), "JPG", 90))
    throw std::runtime_error("cannot cache " + sitePicture);
  // Must follow the save, which sets the modification time to the present.
  SetFileAge(frame, minutesOld);
}

// An age of 5 takes 300 seconds off the clock's time, and fractions work too: 0.5 takes off 30.
void MapWindowHarness::SetFileAge(const std::filesystem::path& file, double minutesOld) {
  // The clock's time is local; the file system keeps UTC.
  const double unix = Platform::ToUnixSeconds(clock_.UtcNow()) - minutesOld * 60;
  const auto when = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unix)));
  // The file clock may count from another epoch than the system clock, hence the conversion.
  std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

}  // namespace NBRClient::Testing
