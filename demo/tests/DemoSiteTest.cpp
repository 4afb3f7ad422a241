// The demo program folder and its data site: every product address resolves on the site,
// every served feed loads through the storm loaders, every file the settings name ships,
// and, once the client is built, the demo run reaches "System ready." with a product
// downloaded through the engine.
#include <QApplication>
#include <QImage>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pugixml.hpp>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigurationManager.h"
#include "DateTime.h"
#include "MapCollection.h"
#include "MapManager.h"
#include "SAPManager.h"
#include "StyleProject.h"
#include "VectorLayer.h"
#include "Viewer.h"
#include "StormTrackingManager.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(NBR_SOURCE_DIR) / "demo";
// The port written into the demo's own addresses. The tests serve on another one and go through
// SiteServer::Moved, so a demo already running on this port does not disturb them.
const std::string kSitePort = "8643";

// A file that cannot be opened gives an empty string, not an error, so a missing log shows up as a
// failed search in the caller.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty: it would match at every step and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Owns a fresh folder under the system's temporary path and removes it with all its contents at
// the end of the scope. Declare it before whatever uses the folder, since locals are destroyed in
// reverse order.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "nbrdemo-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, hence the writable local string.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, which a destructor must not
    // do.
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Runs argv to its end; its exit status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
        const std::vector<std::string>& unset = {}) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The environment is changed after the fork, so the test process keeps its own variables.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    for (const auto& k : unset) unsetenv(k.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. 127 is the shell's status for a command not found, and _exit
    // leaves without running the test process's exit handlers in the child.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and gives -1, the same as a failed fork; one
  // that could not be started gives 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo's data site as the demo serves it, on a port of its own.
class SiteServer {
 public:
  // Starts Python's http.server as a child and learns its port from the first line it prints. The
  // constructor returns once that line has come, when the server is already listening. If anything
  // fails, Port() stays empty, which the tests check first.
  explicit SiteServer(const fs::path& folder) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const int null = open("/dev/null", O_WRONLY);
      // http.server logs each request to stderr; this keeps those lines out of the test output.
      dup2(null, STDERR_FILENO);
      // Port 0 lets the system choose a free port, and -u turns off Python's buffering: into a
      // pipe the line with the port would otherwise be held back and the constructor would wait on
      // it.
      execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
             folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // With the parent's write end closed, the loop below meets end of file if the child exits
    // without printing a line, for example where python3 is missing.
    close(out[1]);
    // "Serving HTTP on 127.0.0.1 port N (...) ..."
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"(port (\d+))"))) port_ = m[1];
  }
  ~SiteServer() {
    // A server that was never started leaves -1, and a failed fork does too; kill with -1 would
    // signal every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Port() const { return port_; }
  // A demo address moved to this server.
  std::string Moved(const std::string& url) const {
    // With the server on port 40001, 8643 in the address becomes 40001 and the path stays. The
    // colon and slash around the port keep other numbers from matching, and an address that names
    // localhost is returned unchanged.
    return Replace(url, "127.0.0.1:" + kSitePort + "/", "127.0.0.1:" + port_ + "/");
  }

 private:
  pid_t pid_ = -1;
  std::string port_;
};

struct Fetched {
  // Stays 0 when the transfer itself failed, so a check for 200 covers both a dead server and an
  // error page.
  long status = 0;
  std::string body;
};

// The write callback for libcurl, which may call it many times for one body. It must return the
// number of bytes it was given; any other value makes libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Fetched Fetch(const std::string& url) {
  Fetched result;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  return result;
}

struct Product {
  std::string url;
  std::string url2;
};

// id -> addresses, from stormtracking.config
std::map<std::string, Product> ProductAddresses() {
  // The checks here are EXPECT, not ASSERT, because ASSERT can only be used in a function
  // returning void. If the file does not load, the map comes back empty and the callers' checks
  // fail in turn.
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file((kDemo / "stormtracking.config").c_str()));
  std::map<std::string, Product> products;
  for (const auto& el : doc.document_element().children()) {
    if (el.type() != pugi::node_element || !el.child("id")) continue;  // "website" is no product
    const std::string id = el.child_value("id");
    EXPECT_EQ(products.count(id), 0u) << id << " given twice";
    products[id] = {el.child_value("url"), el.child_value("url2")};
  }
  return products;
}

using Loader = std::function<int(NBRSTManager::StormTrackingManager&, const std::string&)>;

// Each product's loader and the number of records its demo feed holds.
struct FeedCase {
  // The product's id in stormtracking.config, by which the tests look up its addresses.
  std::string id;
  std::string file;
  Loader load;
  int records;
};

const std::vector<FeedCase>& FeedCases() {
  using M = NBRSTManager::StormTrackingManager;
  // Each loader reads the file into the manager it is given and returns the size of the collection
  // it filled. The counts match the records in the demo feeds, so adding a record to a feed means
  // changing its number here.
  static const std::vector<FeedCase> cases = {
      {"STWarnings", "Warnings.xml", [](M& m, const std::string& f) { m.LoadWarnings(f); return m.WarningCollection()->Count(); }, 4},
      {"STWatches", "Watches.xml", [](M& m, const std::string& f) { m.LoadWatches(f); return m.WatchCollection()->Count(); }, 3},
      {"STSA", "SA.xml", [](M& m, const std::string& f) { m.LoadStormAttributes(f); return m.StormAttributeCollection()->Count(); }, 5},
      {"STMD", "MD.xml", [](M& m, const std::string& f) { m.LoadMD(f); return m.MDCollection()->Count(); }, 3},
      {"STSPC", "Outlooks.xml", [](M& m, const std::string& f) { m.LoadOutlooks(f); return m.OutlookCollection()->Count(); }, 6},
      {"STOBS", "Obs.xml", [](M& m, const std::string& f) { m.LoadMETAR(f); return m.METARCollection()->Count(); }, 9},
      {"STReports", "Reports.xml", [](M& m, const std::string& f) { m.LoadReports(f); return m.ReportCollection()->Count(); }, 8},
      {"STPosTrack", "PosTrack.xml", [](M& m, const std::string& f) { m.LoadPositions(f); return m.PositionCollection()->Count(); }, 3},
  };
  return cases;
}

// The site as the demo serves it: a copy with every time moved to `now` (UTC).
fs::path StampedSite(const fs::path& into, const std::tm& now) {
  char when[32];
  // The time goes to stamp.py in whole minutes, without seconds; ServedFeedsAreCurrent compares
  // against `now` cut to the minute for the same reason.
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M", &now);
  const fs::path site = into / "site";
  EXPECT_EQ(RunProgram({"python3", (kDemo / "stamp.py").string(), (kDemo / "site").string(), site.string(), when}), 0);
  return site;
}

std::tm UtcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

TEST(DemoSiteTest, EveryProductIsServedAndLoadsThroughItsLoader) {
  TempFolder temp;
  const std::tm now = UtcNow();
  // The server is declared after the temporary folder, so it is stopped before the folder it
  // serves is removed.
  SiteServer site(StampedSite(temp.Path(), now));
  ASSERT_FALSE(site.Port().empty());

  const auto products = ProductAddresses();
  // Equal sizes, together with the lookup of each distinct id below, mean that the settings and
  // the cases name exactly the same products: one added to the config without a case fails here.
  EXPECT_EQ(products.size(), FeedCases().size());
  for (const auto& c : FeedCases()) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(products.count(c.id), 1u);
    const Product& p = products.at(c.id);
    EXPECT_EQ(p.url, "http://127.0.0.1:" + kSitePort + "/feeds/" + c.file);
    // The secondary site is the same server by name, where the product has one.
    if (!p.url2.empty()) {
      EXPECT_EQ(p.url2, "http://localhost:" + kSitePort + "/feeds/" + c.file);
    }

    const Fetched got = Fetch(site.Moved(p.url));
    ASSERT_EQ(got.status, 200);
    const fs::path file = temp.Path() / c.file;
    // The stream is a temporary, closed at the end of this statement, so the whole body is on disk
    // before the loader opens the file.
    std::ofstream(file, std::ios::binary) << got.body;
    NBRSTManager::StormTrackingManager manager;
    EXPECT_EQ(c.load(manager, file.string()), c.records);
  }
}

TEST(DemoSiteTest, ServedFeedsAreCurrent) {
  TempFolder temp;
  const std::tm now = UtcNow();
  const fs::path site = StampedSite(temp.Path(), now);
  // struct tm counts years from 1900 and months from 0. The seconds are left out to match the
  // stamp.
  const Platform::Date nowDate = Platform::MakeDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);

  NBRSTManager::StormTrackingManager m;
  m.LoadStormAttributes((site / "feeds" / "SA.xml").string());
  EXPECT_DOUBLE_EQ(m.StormAttributeCollection()->LastUpdated, nowDate);
  m.LoadWatches((site / "feeds" / "Watches.xml").string());
  for (const auto& watch : *m.WatchCollection()) {
    EXPECT_LT(watch->TimeIssued, nowDate) << watch->ID;
    // Issued before now and expiring after it: each watch is in force at the moment the site was
    // stamped.
    EXPECT_GT(watch->TimeExpires, nowDate) << watch->ID;
  }
  m.LoadReports((site / "feeds" / "Reports.xml").string());
  EXPECT_LE(m.ReportCollection()->LastUpdated, nowDate);
  // The newest report may be somewhat older than the stamp, but by less than 1.0 / 24, one hour
  // where a Date counts in days.
  EXPECT_GT(m.ReportCollection()->LastUpdated, nowDate - 1.0 / 24);

  // The map pictures are as new as the feeds: the server sends their file times.
  std::tm minute = now;
  minute.tm_sec = 0;
  // timegm reads the fields as UTC, as UtcNow filled them; mktime would take them for local time
  // and be off by the zone's difference.
  const auto stamped = std::chrono::system_clock::from_time_t(timegm(&minute));
  for (const auto& picture : fs::directory_iterator(site / "maps")) {
    // File times use a clock with its own epoch, so they are converted to system time before the
    // subtraction.
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(picture.path()));
    // The cast drops fractions, so a difference below one second counts as 0.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written - stamped).count(), 0) << picture.path();
  }
}

// Degrees clockwise from north, from the first point toward the second.
double Bearing(double lat1, double lon1, double lat2, double lon2) {
  const double rad = M_PI / 180;
  // The initial bearing on a great circle: y is the eastward part and x the northward part of the
  // direction. On the equator, from longitude 0 to -1, y is negative and x is 0, so atan2 gives
  // -90 and adding 360 turns it into 270, due west.
  const double dLon = (lon2 - lon1) * rad;
  const double y = std::sin(dLon) * std::cos(lat2 * rad);
  const double x = std::cos(lat1 * rad) * std::sin(lat2 * rad) - std::sin(lat1 * rad) * std::cos(lat2 * rad) * std::cos(dLon);
  return std::fmod(std::atan2(y, x) / rad + 360, 360);
}

double AngleBetween(double a, double b) {
  // Takes the shorter way round the circle: for 350 and 10 the difference is 340, more than 180,
  // so the result is 20. A plain difference would fail headings on either side of north.
  const double d = std::fmod(std::fabs(a - b), 360);
  return d > 180 ? 360 - d : d;
}

// A feed's "dir" is where a storm moves toward: every cell's agrees with its forecast track,
// and every warning's with the cell nearest to its polygon; in the served feeds and in the
// older northeast Texas set at the site's top level.
TEST(DemoSiteTest, StormHeadingsFollowTheTracks) {
  for (const fs::path& folder : {kDemo / "site" / "feeds", kDemo / "site"}) {
    SCOPED_TRACE(folder.string());
    NBRSTManager::StormTrackingManager m;
    m.LoadStormAttributes((folder / "SA.xml").string());
    ASSERT_GT(m.StormAttributeCollection()->Count(), 0);
    for (const auto& cell : *m.StormAttributeCollection()) {
      SCOPED_TRACE(cell->ID);
      double lat = 0, lon = 0;
      // Goes through the four forecast positions in order and keeps the last one that is set; a
      // zero in either coordinate marks an unused one. The bearing is then taken over the longest
      // stretch of track, where rounding of the coordinates matters least.
      for (const auto& [la, lo] : {std::pair{cell->Latitude1, cell->Longitude1}, {cell->Latitude2, cell->Longitude2},
                                   {cell->Latitude3, cell->Longitude3}, {cell->Latitude4, cell->Longitude4}})
        if (la != 0 && lo != 0) lat = la, lon = lo;
      ASSERT_NE(lat, 0) << "a demo cell without a track";
      EXPECT_LE(AngleBetween(cell->Direction, Bearing(cell->Latitude, cell->Longitude, lat, lon)), 10);
    }

    m.LoadWarnings((folder / "Warnings.xml").string());
    int moving = 0;
    for (const auto& warning : *m.WarningCollection()) {
      // A negative direction means that the warning states no motion, so there is nothing to
      // compare.
      if (warning->Direction < 0) continue;
      SCOPED_TRACE(warning->ID);
      ++moving;
      double lat = 0, lon = 0;
      for (const auto& v : *warning->CoordinateCollection) lat += v->Latitude, lon += v->Longitude;
      lat /= warning->CoordinateCollection->Count();
      lon /= warning->CoordinateCollection->Count();
      const NBRSTManager::StormAttribute* nearest = nullptr;
      double best = 1e9;
      for (const auto& cell : *m.StormAttributeCollection()) {
        // A distance in plain degrees, without allowing for the narrowing of longitude toward the
        // north. It only ranks the cells and is not used as a length.
        const double d = std::hypot(cell->Latitude - lat, cell->Longitude - lon);
        if (d < best) best = d, nearest = cell.get();
      }
      ASSERT_TRUE(nearest);
      EXPECT_LE(AngleBetween(warning->Direction, nearest->Direction), 10) << "nearest cell " << nearest->ID;
    }
    // Without this, a feed whose warnings all lacked a direction would pass with nothing compared.
    EXPECT_GT(moving, 0);
  }
}

TEST(DemoSiteTest, CatalogMapsAndVersionFileResolveOnTheSite) {
  TempFolder temp;
  SiteServer site(kDemo / "site");
  ASSERT_FALSE(site.Port().empty());

  NBRMap::MapManager catalog;
  catalog.Load((kDemo / "catalogs" / "demo.nbr").string());
  ASSERT_GT(catalog.MapCollection()->Count(), 0);
  for (const auto& map : *catalog.MapCollection()) {
    SCOPED_TRACE(map->ID);
    // rfind with start position 0 can match only at the beginning, so this is a test for a prefix.
    EXPECT_EQ(map->URL.rfind("http://127.0.0.1:" + kSitePort + "/maps/", 0), 0u);
    const Fetched got = Fetch(site.Moved(map->URL));
    EXPECT_EQ(got.status, 200);
    // The eight bytes that open every PNG file, so that some other content served with status 200
    // does not pass for a picture.
    EXPECT_EQ(got.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  }

  const Fetched version = Fetch("http://127.0.0.1:" + site.Port() + "/version.xml");
  ASSERT_EQ(version.status, 200);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(version.body.c_str()));
  EXPECT_STREQ(doc.document_element().attribute("version").value(), "2.5");
  const std::string page = doc.document_element().child_value("url");
  EXPECT_EQ(page.rfind("http://127.0.0.1:" + kSitePort + "/", 0), 0u);
  EXPECT_EQ(Fetch(site.Moved(page)).status, 200);

  // The update check asks the web site of stormtracking.config for the same version file.
  pugi::xml_document products;
  ASSERT_TRUE(products.load_file((kDemo / "stormtracking.config").c_str()));
  const std::string website = products.document_element().child_value("website");
  EXPECT_EQ(website, "http://127.0.0.1:" + kSitePort + "/");
  EXPECT_EQ(Fetch(site.Moved(website) + "version.xml").body, version.body);
}

TEST(DemoSiteTest, ProgramFolderHoldsEveryFileItsSettingsName) {
  const std::string config = ReadText(kDemo / "app.config");
  std::set<std::string> named;
  // Captures what follows {app_path}/ up to the next quote or angle bracket, which ends an
  // attribute or an element's text. The set then keeps a file named several times only once.
  const std::regex path(R"(\{app_path\}/([^<"]+))");
  for (auto it = std::sregex_iterator(config.begin(), config.end(), path); it != std::sregex_iterator(); ++it)
    named.insert((*it)[1]);
  // Guards the loop below: if the settings were written in another form and the pattern matched
  // little or nothing, the check of the files would pass without checking them.
  EXPECT_GT(named.size(), 10u);
  for (const auto& file : named) EXPECT_TRUE(fs::is_regular_file(kDemo / file)) << file;

  // The addresses stored in app.config are those that the start-up applies.
  NBRConfig::ConfigurationManager settings;
  // The folder is set before Load, so that it is known while the settings are read; the file paths
  // used further down come from these settings.
  settings.AppConfig->AppPath = kDemo.string();
  settings.Load((kDemo / "app.config").string());
  const auto products = ProductAddresses();
  const auto& st = *settings.STConfig;
  EXPECT_EQ(st.WarningConfig->URL, products.at("STWarnings").url);
  EXPECT_EQ(st.WatchConfig->URL, products.at("STWatches").url);
  EXPECT_EQ(st.StormAttributesConfig->URL, products.at("STSA").url);
  EXPECT_EQ(st.MDConfig->URL, products.at("STMD").url);
  EXPECT_EQ(st.OutlookConfig->URL, products.at("STSPC").url);
  EXPECT_EQ(st.METARConfig->URL, products.at("STOBS").url);

  NBRSAP::SAPManager perimeters;
  perimeters.Load(settings.PerimeterConfig->Filepath);
  EXPECT_EQ(perimeters.PerimeterCollection()->Count(), 2);

  NBRMap::MapManager layers;
  layers.AppPath(kDemo.string());
  layers.LoadCustomLayers(settings.LayerConfig->Filepath);
  ASSERT_EQ(layers.LayerCollection()->Count(), 2);
  for (const auto& layer : *layers.LayerCollection()) EXPECT_TRUE(fs::is_regular_file(layer->Filepath)) << layer->Title;
}

TEST(DemoSiteTest, MapStyleOpensEveryLayer) {
  const auto style = MapKit::StyleProject::Load((kDemo / "data" / "usa.ttkgp").string());
  const auto opened = style.OpenLayers();
  // The message is evaluated only when the check fails, that is, when there is an error to show,
  // so front() is not called on an empty list.
  EXPECT_TRUE(opened.errors.empty()) << opened.errors.front();
  ASSERT_EQ(opened.layers.size(), style.Layers.size());
  for (const auto& layer : opened.layers) {
    const auto vector = std::dynamic_pointer_cast<MapKit::VectorLayer>(layer);
    ASSERT_TRUE(vector) << layer->Name();
    // A layer that opens but holds hardly any shapes would draw as a blank map, so opening alone
    // is not enough.
    EXPECT_GT(vector->ShapeCount(), 5) << layer->Name();
  }

  // Drawn for a person to look at; the states and the water must both show.
  static int argc = 1;
  // QApplication keeps references to argc and argv for as long as it lives, so they are static
  // like the application itself.
  static char name[] = "DemoSiteTests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  MapKit::Viewer viewer;
  viewer.resize(1200, 700);
  if (style.Background) viewer.SetBackgroundColor(*style.Background);
  for (const auto& layer : opened.layers) viewer.Add(layer);
  viewer.SetVisibleExtent(MapKit::Extent::Of(-125, 24, -66, 50));
  const QImage image = viewer.RenderImage();
  image.save(QString::fromStdString((fs::path(NBR_BINARY_DIR) / "demo-style.png").string()));
  // The style's colour numbers hold red in the lowest byte and blue in the third, the reverse of
  // QRgb: 0xFF0000 is pure blue here.
  const auto rgb = [](int colorNumber) { return qRgb(colorNumber & 255, (colorNumber >> 8) & 255, (colorNumber >> 16) & 255); };
  const QRgb land = rgb(style.Layers.at(0).Params.Area.Color);
  const QRgb water = rgb(*style.Background);
  // The extent spans 59 degrees of longitude; where it fills the 1200 pixels, x 490 lies about 24
  // degrees east of -125, near -101 in western Kansas. The colours are compared exactly, so the
  // point must stay clear of borders and labels.
  EXPECT_EQ(image.pixel(490, 335), land);  // Kansas
  EXPECT_EQ(image.pixel(5, image.height() - 5), water);                  // the Pacific
}

bool HasProgram(const std::string& name) {
  // `command` is built into the shell, so it is run through sh. The name is pasted into the
  // command line unquoted and must be a plain word.
  return RunProgram({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}

std::string FreePort(int type) {
  // The type matters because TCP and UDP have separate port numbers: a port free for one may be
  // taken for the other.
  const int s = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The bind asked for port 0, so the system picked one; getsockname tells which. The socket is
  // then closed so that the demo can bind the port itself.
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return std::to_string(ntohs(a.sin_port));
}

// The main job end to end; runs once the client is built.
TEST(DemoRunTest, ClientReachesSystemReadyWithADownloadedProduct) {
  const char* bin = std::getenv("NBR_BIN_DIR");
  if (!bin || !fs::exists(fs::path(bin) / "NBRClient")) GTEST_SKIP() << "the client is not built";
  if (!HasProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";

  TempFolder temp;
  // The programs are linked into a build folder of the test's own, because the run leaves its log
  // and screenshot beside the bin folder it is given; they then go away with the temporary folder.
  const fs::path build = temp.Path() / "build";
  fs::create_directories(build / "bin");
  for (const char* program : {"NBRClient", "NBRDLE"})
    if (fs::exists(fs::path(bin) / program)) fs::create_symlink(fs::path(bin) / program, build / "bin" / program);

  // The display variables are removed so that the run cannot open its windows on the desktop of
  // whoever starts the tests. The ports are free ones, so a demo already running is not disturbed.
  const int status = RunProgram({(kDemo / "start").string(), (build / "bin").string()},
                         {{"NBR_DEMO_PORT", FreePort(SOCK_STREAM)},
                          {"NBR_DEMO_ENGINE_PORT", FreePort(SOCK_DGRAM)},
                          {"NBR_DEMO_SECONDS", "90"}},
                         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  const std::string log = ReadText(build / "demo-console.log");
  EXPECT_NE(log.find("System ready."), std::string::npos) << log;
  EXPECT_NE(log.find("Starting Download Engine..."), std::string::npos) << log;
  EXPECT_EQ(log.find("*** Startup error"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(build / "demo-screenshot.png"));
  // 3: ready, but no product was downloaded from the demo site into Cache.
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("Unpack complete."), std::string::npos) << log;
  // The run waits for the open map's picture too, so that the screenshot shows it.
  const size_t openMap = log.find("Unpacking \"Oklahoma\"...");
  ASSERT_NE(openMap, std::string::npos) << log;
  // The search starts at the map's own "Unpacking" line, since the same closing message from an
  // earlier product would otherwise satisfy it.
  EXPECT_NE(log.find("Unpack complete.", openMap), std::string::npos) << log;
}

}  // namespace
