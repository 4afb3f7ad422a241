// The user's locations: the shapefile, its layer in every window, the name prompt, deleting
// one or all, and the home position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidgetItem>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConfigurationManager.h"
#include "CustomLayersFileWithASlip.h"
#include "Error.h"
#include "FileVectorLayer.h"
#include "KnownFile.h"
#include "LayerWindow.h"
#include "LocationSet.h"
#include "MapManager.h"
#include "MapWindowHarness.h"
#include "MyLocationDetail.h"
#include "WindowServices/tests/TestPrompt.h"
#include "QueueManager.h"
#include "ShapefileSet.h"
#include "TestSeams.h"
#include "Unwritable.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What GDAL itself reads from the shapefile: "name@lon,lat" per feature, in file order.
std::vector<std::string> FeaturesByGdal(const std::filesystem::path& path) {
  GDALAllRegister();
  std::vector<std::string> out;
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) return {"unreadable"};
  for (auto& f : *ds->GetLayer(0)) {
    const OGRPoint* p = f->GetGeometryRef()->toPoint();
    char at[64];
    std::snprintf(at, sizeof at, "@%.1f,%.1f", p->getX(), p->getY());
    out.push_back(std::string(f->GetFieldAsString("Name")) + at);
  }
  return out;
}

class LocationsTest : public ::testing::Test {
 protected:
  LocationsTest() {
    h.Config().LayerConfig->Filepath = (h.Folder() / "data" / "customlayers.xml").string();
    prompt.onModal = [this](QDialog& dialog) {
      if (whileNaming) whileNaming();
      auto& detail = dynamic_cast<MyLocationDetail&>(dialog);
      if (!promptShot.empty()) {
        MapWindowHarness::Save(detail, promptShot);
        promptShot.clear();
      }
      if (names.empty()) {
        // The user points at the discard button (uncovering its highlight) and clicks.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(detail.PicButton, &enter);
        discardHot = detail.PicButton->isHidden();
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(8, 8), QPointF(8, 8), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(detail.PicButtonHot, &click);
      } else {
        EXPECT_TRUE(detail.LocationNameText->text().isEmpty());
        detail.LocationNameText->setText(QString::fromStdString(names.front()));
        names.pop_front();
        // Escape means nothing: the prompt waits for a name.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&detail, &escape);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(detail.LocationNameText, &enter);
      }
      return detail.result();
    };
  }
  DocumentForm& Window(const std::string& id) {
    DocumentForm& w = h.Open(id);
    w.host().Prompt = &prompt;
    w.host().PopulateLayers = [this] {
      ++populated;
      if (pane) pane->PopulateLayers();
    };
    return w;
  }
  LayerWindow& Pane() {
    LayerWindow::Host host;
    host.MapManager = std::shared_ptr<NBRMap::MapManager>(&h.Maps(), [](auto*) {});
    host.Queue = std::shared_ptr<NBRDownload::QueueManager>(&h.Queue(), [](auto*) {});
    host.Config = std::shared_ptr<NBRConfig::ConfigurationManager>(&h.Config(), [](auto*) {});
    host.Clock = &h.Clock();
    pane = std::make_unique<LayerWindow>(std::move(host));
    return *pane;
  }
  // Right-click at a map point, then the command.
  void At(DocumentForm& w, MapKit::Point p) {
    const QPoint pixel = w.GIS->MapToScreen(p);
    w.mMenuPointX = pixel.x();
    w.mMenuPointY = pixel.y();
  }
  void Add(DocumentForm& w, MapKit::Point p, std::string name) {
    At(w, p);
    names.push_back(std::move(name));
    h.Tool("GISAddLocation")->trigger();
  }
  std::filesystem::path File(const char* ext = "shp") const {
    return h.Folder() / "data" / (std::string("MyLocations.") + ext);
  }
  static std::shared_ptr<MapKit::VectorLayer> Locations(const DocumentForm& w) {
    return w.GIS->GetVector("My Locations");
  }
  std::size_t Count(const std::string& line) const { return h.ConsoleCount(line); }
  // The names on the window's layer, in order.
  static std::vector<std::string> Shown(const DocumentForm& w) {
    std::vector<std::string> names;
    if (const auto layer = Locations(w))
      for (const auto& shape : layer->Shapes()) names.push_back(shape->GetField("Name"));
    return names;
  }
  // Another program's save of the whole set: written by GDAL in a folder of its own, each file
  // then renamed over the one in data/.
  void SaveByAnotherProgram(const std::vector<std::pair<std::string, MapKit::Point>>& points) {
    const std::filesystem::path other = h.Folder() / "other";
    std::filesystem::remove_all(other);
    std::filesystem::create_directories(other);
    GDALAllRegister();
    {
      GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")
                                  ->Create((other / "MyLocations.shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
      ASSERT_TRUE(ds);
      OGRSpatialReference wgs84;
      wgs84.SetWellKnownGeogCS("WGS84");
      auto* layer = ds->CreateLayer("MyLocations", &wgs84, wkbPoint, nullptr);
      for (const char* field : {"Type", "Name"}) {
        OGRFieldDefn defn(field, OFTString);
        defn.SetWidth(35);
        layer->CreateField(&defn);
      }
      for (const auto& [name, at] : points) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("Type", "MyLocation");
        feature.SetField("Name", name.c_str());
        OGRPoint point(at.X, at.Y);
        feature.SetGeometry(&point);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(other))
      std::filesystem::rename(entry.path(), h.Folder() / "data" / entry.path().filename());
  }

  // Another program's save of MyLocations.prj with one line end appended, renamed in.
  void AppendLineEndToPrj() {
    const std::filesystem::path fresh = File("prj").string() + ".other";
    std::ofstream(fresh, std::ios::binary) << ReadAll(File("prj")) << "\n";
    std::filesystem::rename(fresh, File("prj"));
  }
  // Runs `meanwhile` inside each save of the set, once its first temporary is written, as
  // for the first `times` saves.
  void DuringEachSave(const std::function<void()>& meanwhile, int times) {
    auto ran = std::make_shared<int>(0);
    Platform::SetSaveStepHook([=](Platform::SaveStep step, const std::filesystem::path& file) {
      if (step == Platform::SaveStep::Flush && file.filename() == "MyLocations.shp" && *ran < times) {
        ++*ran;
        meanwhile();
      }
    });
    ranDuringSaves = ran;
  }
  int RanDuringSaves() const { return ranDuringSaves ? *ranDuringSaves : 0; }
  // From no locations at all, in `a` and `b`: Alpha added in `a`.
  void StartFromAlphaAlone(DocumentForm& a, DocumentForm& b) {
    for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg", "shp.style"}) std::filesystem::remove(File(ext));
    h.Maps().LayerCollection()->Clear();
    for (DocumentForm* w : {&a, &b}) w->GIS->Delete("My Locations");
    Add(a, kNorman, "Alpha");
  }
  // The file holds `features` ("name@x,y") and both windows show their names, with no error.
  void ExpectTheSetAndBothWindowsHold(const std::vector<std::string>& features, const DocumentForm& a,
                                      const DocumentForm& b) {
    EXPECT_EQ(FeaturesByGdal(File()), features);
    std::vector<std::string> shown;
    for (const std::string& feature : features) shown.push_back(feature.substr(0, feature.find('@')));
    EXPECT_EQ(Shown(a), shown);
    EXPECT_EQ(Shown(b), shown);
    EXPECT_TRUE(prompt.errors.empty()) << prompt.errors.front().toStdString();
  }
  // Add `name` at `p` in a child process that ends right before the save's step `stopAt` (as
  // a kill there would end it): true where it ended so, false where the Add ran to its end.
  bool AddInAChildKilledAt(DocumentForm& w, MapKit::Point p, const std::string& name, int stopAt) {
    const pid_t child = ::fork();
    if (child == 0) {
      int steps = 0;
      Platform::SetSaveStepHook([&](Platform::SaveStep, const std::filesystem::path&) {
        if (steps++ == stopAt) ::_exit(0);
      });
      Add(w, p, name);
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended with " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Every file as if last changed an hour ago: a set that does not read is damaged, not one
  // still being written.
  static void AsIfChangedAnHourAgo() {
    Platform::SetFileTimesForTesting([](std::int64_t ns) { return ns - 3'600'000'000'000; });
  }
  void TearDown() override {
    Platform::SetSaveStepHook({});
    Platform::SetFlushesSkipped(false);
    Platform::SetFileTimesForTesting({});
  }

  MapWindowHarness h;
  std::shared_ptr<int> ranDuringSaves;
  TestPrompt prompt;
  std::deque<std::string> names;  // what the user types, in order; none left: discard
  std::function<void()> whileNaming;  // run while the prompt for a new location's name is open
  std::string promptShot;
  bool discardHot = false;
  int populated = 0;
  std::unique_ptr<LayerWindow> pane;

  const MapKit::Point kNorman{-97.4, 35.2};
  const MapKit::Point kWichita{-97.3, 37.7};
};

TEST_F(LocationsTest, TheFirstLocationCreatesTheFileTheEntryAndTheListRow) {
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  Pane();
  a.ActivateForm();
  ASSERT_FALSE(std::filesystem::exists(File()));
  promptShot = "LocationPrompt";
  Add(a, kNorman, "Norman");

  // The file with its fields, its style and the UTF-8 code page.
  EXPECT_EQ(FeaturesByGdal(File()), std::vector<std::string>{"Norman@-97.4,35.2"});
  EXPECT_EQ(ReadAll(File("cpg")).substr(0, 5), "UTF-8");
  EXPECT_TRUE(std::filesystem::exists(File("shp.style")));
  // The catalog entry, saved, and the list row.
  const auto entry = h.Maps().LayerCollection()->Item(1);
  EXPECT_EQ(entry->Title, "My Locations");
  EXPECT_EQ(entry->Filepath, File().string());
  EXPECT_TRUE(entry->IsActive);
  EXPECT_NE(ReadAll(h.Config().LayerConfig->Filepath).find("My Locations"), std::string::npos);
  EXPECT_EQ(populated, 1);
  ASSERT_NE(pane->Item("My Locations"), nullptr);
  // The layer with its stored style in this window, and read afresh in the other one.
  ASSERT_NE(Locations(a), nullptr);
  EXPECT_EQ(Locations(a)->Params().Marker.Color, 255);
  EXPECT_EQ(Locations(a)->Params().Labels.Field, "Name");
  ASSERT_NE(Locations(b), nullptr);
  EXPECT_NE(Locations(b), Locations(a));
  EXPECT_EQ(Locations(b)->ShapeCount(), 1);
  EXPECT_EQ(Locations(b)->Params().Labels.Font.Name, "Times New Roman");
  EXPECT_EQ(prompt.modals, std::vector<QString>{"MyLocationDetail"});

  const std::string console = h.ConsoleLines();
  const std::vector<std::string> order = {"Creating MyLocations.shp Layer...\n",
                                          "MyLocations.shp Layer Created.\n\n",
                                          "Adding new location...\n",
                                          "\"Norman\" location added.\n\n",
                                          "Re-attaching 'My Locations' layer on inactive maps...\n",
                                          "Re-attachment complete.\n\n"};
  std::size_t at = 0;
  for (const std::string& line : order) {
    at = console.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << console;
  }

  // Later additions only add points.
  Add(a, kWichita, "Wichita");
  EXPECT_EQ(FeaturesByGdal(File()), (std::vector<std::string>{"Norman@-97.4,35.2", "Wichita@-97.3,37.7"}));
  EXPECT_EQ(Count("Creating MyLocations.shp Layer..."), 1u);
  EXPECT_EQ(h.Maps().LayerCollection()->Count(), 1);
  EXPECT_EQ(populated, 1);
  EXPECT_EQ(Locations(b)->ShapeCount(), 2);

  // GDAL's own tool reads the same file.
  const QString tool = QStandardPaths::findExecutable("ogrinfo");
  if (tool.isEmpty()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  QProcess ogrinfo;
  ogrinfo.start(tool, {"-ro", "-al", QString::fromStdString(File().string())});
  ASSERT_TRUE(ogrinfo.waitForFinished(30000));
  const std::string info = ogrinfo.readAllStandardOutput().toStdString();
  EXPECT_NE(info.find("Geometry: Point"), std::string::npos) << info;
  EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Type: String (35.0)"), std::string::npos) << info;
  EXPECT_NE(info.find("Name: String (35.0)"), std::string::npos) << info;
  EXPECT_NE(info.find("Type (String) = MyLocation"), std::string::npos) << info;
  EXPECT_NE(info.find("Name (String) = Wichita"), std::string::npos) << info;
  // The point lies on the pixel the menu opened at.
  EXPECT_NE(info.find("POINT (-97.29"), std::string::npos) << info;
}

TEST_F(LocationsTest, AnInactiveWindowIgnoresTheCommands) {
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  b.ActivateForm();
  At(a, kNorman);
  a.cmdGISAddLocation_Click();
  a.cmdGISDeleteLocation_Click();
  a.cmdGISDeleteAllLocation_Click();
  a.cmdGISSetHomeLocation_Click();
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_TRUE(prompt.modals.empty());
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_EQ(h.Config().GPSConfig->HomeLatitude, 0);
  EXPECT_EQ(Count("location"), 0u);
}

TEST_F(LocationsTest, ADiscardedLocationLeavesTheFileAsItWas) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Norman");
  const std::string before = ReadAll(File("dbf")) + ReadAll(File("shp"));
  At(w, kWichita);
  h.Tool("GISAddLocation")->trigger();  // no name typed: the user discards it
  EXPECT_TRUE(discardHot);
  EXPECT_EQ(ReadAll(File("dbf")) + ReadAll(File("shp")), before);
  EXPECT_EQ(Locations(w)->ShapeCount(), 1);
  EXPECT_EQ(Count("location added."), 1u);
  // A single window: nothing to re-attach.
  EXPECT_EQ(Count("Re-attaching"), 0u);
}

TEST_F(LocationsTest, DeleteTakesOnlyALocationNearThePoint) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Norman");
  Add(w, kWichita, "Wichita");
  // A storm-like shape of another layer right at a point of its own.
  auto other = w.GIS->GetVector("_Report");
  other->AddField("Type", MapKit::XgisFieldTypeString, 35, 0);
  auto report = other->CreateShape(MapKit::XgisShapeTypePoint);
  report->AddPoint({-99.0, 40.0});
  report->SetField("Type", "MyLocation");  // looks like one, but is not on the locations layer
  other->SetActive(true);

  const double pixel = w.GIS->View().MapUnitsPerPixel();
  const struct {
    const char* what;
    MapKit::Point at;
    const char* line;
    std::vector<std::string> left;
  } cases[] = {
      {"another layer's shape", {-99.0, 40.0}, "Not a valid location.", {"Norman@-97.4,35.2", "Wichita@-97.3,37.7"}},
      {"20 pixels off", {kNorman.X + 20 * pixel, kNorman.Y}, "Not a valid location.", {"Norman@-97.4,35.2", "Wichita@-97.3,37.7"}},
      {"3 pixels off", {kNorman.X + 3 * pixel, kNorman.Y}, "Location deleted.", {"Wichita@-97.3,37.7"}},
  };
  for (const auto& c : cases) {
    const std::size_t before = Count(c.line);
    At(w, c.at);
    h.Tool("GISDeleteLocation")->trigger();
    EXPECT_EQ(Count(c.line), before + 1) << c.what;
    EXPECT_EQ(FeaturesByGdal(File()), c.left) << c.what;
  }
  EXPECT_EQ(other->ShapeCount(), 1);

  // Zoomed far out, a location two degrees away is still eight pixels away: not taken.
  w.GIS->SetZoom(4);
  At(w, {kWichita.X + 2, kWichita.Y});
  h.Tool("GISDeleteLocation")->trigger();
  EXPECT_EQ(FeaturesByGdal(File()), std::vector<std::string>{"Wichita@-97.3,37.7"});
  EXPECT_EQ(h.ConsoleLines().find("DocumentForm:GISDeleteLocation"), std::string::npos) << h.ConsoleText();
}

TEST_F(LocationsTest, NoToDeleteAllKeepsEveryWindowShowingTheLayer) {
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  a.ActivateForm();
  Add(a, kNorman, "Norman");
  Add(a, kWichita, "Wichita");
  b.GIS->Get("My Locations")->SetActive(false);

  prompt.yesNoAnswers = {false};
  h.Tool("GISDeleteAllLocations")->trigger();
  EXPECT_EQ(prompt.questions, std::vector<QString>{"Are you sure you want to delete all locations?"});
  EXPECT_EQ(FeaturesByGdal(File()).size(), 2u);
  ASSERT_NE(Locations(b), nullptr);
  EXPECT_EQ(Locations(b)->ShapeCount(), 2);
  EXPECT_TRUE(Locations(b)->Active());  // re-attached windows show the layer
  EXPECT_EQ(Count("Deleting all locations..."), 0u);

  prompt.yesNoAnswers = {true, true};
  h.Tool("GISDeleteAllLocations")->trigger();
  EXPECT_TRUE(FeaturesByGdal(File()).empty());
  EXPECT_EQ(Locations(a)->ShapeCount(), 0);
  EXPECT_EQ(Locations(b)->ShapeCount(), 0);
  // An empty layer: written again and reported alike.
  h.Tool("GISDeleteAllLocations")->trigger();
  EXPECT_TRUE(std::filesystem::exists(File()));
  EXPECT_EQ(Count("Deleting all locations...\nLocations deleted.\n\n"), 2u);
  EXPECT_EQ(h.Maps().LayerCollection()->Count(), 1);
}

TEST_F(LocationsTest, SetHomeWritesTheGpsSettingsAndMakesThePositionReportDue) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  const double pixel = w.GIS->View().MapUnitsPerPixel();
  auto catalogMap = std::make_shared<NBRMap::Map>();
  catalogMap->ID = "STPosTrack";
  catalogMap->DownloadInterval = 5;
  h.Maps().MapCollection()->Add(catalogMap, catalogMap->ID);
  // Not queued yet: nothing to hurry and nothing to report.
  At(w, kNorman);
  h.Tool("GISSetHomeLocation")->trigger();
  EXPECT_NEAR(h.Config().GPSConfig->HomeLatitude, kNorman.Y, pixel);
  EXPECT_NEAR(h.Config().GPSConfig->HomeLongitude, kNorman.X, pixel);
  EXPECT_NE(h.ConsoleLines().find("Setting Home Location...\nHome Location set.\n\n"), std::string::npos);
  EXPECT_EQ(h.ConsoleLines().find("DocumentForm:GISSetHomeLocation"), std::string::npos) << h.ConsoleText();

  h.Queue().Add(catalogMap, catalogMap->ID);
  h.Queue().Item("STPosTrack")->LastUpdated = h.Clock().LocalNow();
  At(w, kWichita);
  h.Tool("GISSetHomeLocation")->trigger();
  EXPECT_NEAR(h.Config().GPSConfig->HomeLatitude, kWichita.Y, pixel);
  EXPECT_NEAR(h.Queue().Item("STPosTrack")->LastUpdated,
              Platform::AddTo(Platform::DateUnit::Minute, -catalogMap->DownloadInterval, h.Clock().LocalNow()), 1e-9);
}

TEST_F(LocationsTest, NamesAreKeptInUtf8AndCutBetweenCharacters) {
  const std::string names[] = {"Zürich Søndre – Café", "Ångström Ærø Øresund Ñandú Çedille ÿ", std::string(40, 'x'), ""};
  for (const std::string& typed : names) {
    const std::string kept = DocumentForm::FitLocationName(typed);
    EXPECT_EQ(typed.rfind(kept, 0), 0u) << typed;
    EXPECT_EQ(QString::fromStdString(kept).toStdString(), kept) << "whole characters: " << typed;
    // The longest such start that fits the field's 35 bytes.
    const std::string next = QString::fromStdString(typed).left(QString::fromStdString(kept).size() + 1).toStdString();
    EXPECT_TRUE(kept.size() <= 35 && (kept == typed || next.size() > 35)) << typed;
  }

  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, names[0]);
  Add(w, kWichita, "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ");  // 19 characters, 38 bytes
  Add(w, {-96.0, 36.0}, "");                   // confirmed empty: a point without a label
  const std::vector<std::string> read = FeaturesByGdal(File());
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2], "@-96.0,36.0");
  EXPECT_EQ(read[0], names[0] + "@-97.4,35.2");
  EXPECT_EQ(read[1], std::string("ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ") + "@-97.3,37.7");  // 17 whole characters in 35 bytes
  EXPECT_NE(h.ConsoleLines().find("\"" + names[0] + "\" location added."), std::string::npos);
}

TEST_F(LocationsTest, AMapWithACustomLayerAndTwoLocations) {
  // The lake outlines as the user's own layer, drawn in a colour of their own.
  for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg"})
    std::filesystem::copy_file(h.Folder() / "data" / (std::string("lakes.") + ext),
                               h.Folder() / "data" / (std::string("MyLakes.") + ext));
  auto lakes = MapKit::FileVectorLayer::Open((h.Folder() / "data" / "MyLakes.shp").string(), "ESRI Shapefile");
  lakes->Params().Area.Color = 0x00CCFF;  // amber
  lakes->Params().Area.OutlineColor = 0x0066AA;
  lakes->SaveStyle();
  auto entry = std::make_shared<NBRMap::Layer>();
  entry->Title = "My Lakes";
  entry->Filepath = lakes->Path();
  entry->IsActive = true;
  h.Maps().LayerCollection()->Add(entry);

  DocumentForm& w = Window("DemoGreatLakes");
  w.ActivateForm();
  ASSERT_NE(w.GIS->Get("My Lakes"), nullptr);
  const MapKit::Point chicago{-87.63, 41.88}, detroit{-83.05, 42.33};
  Add(w, chicago, "Chicago");
  Add(w, detroit, "Detroit");
  const QImage shot = MapWindowHarness::Save(w, "LocationsAndCustomLayer");
  // The red location markers where the points are.
  for (const MapKit::Point p : {chicago, detroit}) {
    const QColor c = shot.pixelColor(w.GIS->MapToScreen(p) + w.GIS->pos());
    EXPECT_GT(c.red(), 180) << p.X;
    EXPECT_LT(c.green(), 80) << p.X;
    EXPECT_LT(c.blue(), 80) << p.X;
  }
  // Lake Michigan in the custom layer's colour.
  const QColor michigan = shot.pixelColor(w.GIS->MapToScreen({-87.0, 43.5}) + w.GIS->pos());
  EXPECT_GT(michigan.red(), 200);
  EXPECT_GT(michigan.green(), 150);
  EXPECT_LT(michigan.blue(), 80);
}

// Each command changes the set as it is on disk: another program's save since the window read
// it is read again and the command applied to that, in the file and on every map; a touch or
// the same bytes renamed in are no change, and the command is saved.
TEST_F(LocationsTest, ACommandChangesTheSetAsAnotherProgramLeftIt) {
  const MapKit::Point kCharlie{-96.0, 36.0};
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    const char* tool;
    std::vector<std::string> file;  // the file and each map afterwards
  } table[] = {
      {"another program added a point, then an add",
       [&] { SaveByAnotherProgram({{"Alpha", kNorman}, {"ExternalBeta", kWichita}}); },
       "GISAddLocation",
       {"Alpha@-97.4,35.2", "ExternalBeta@-97.3,37.7", "Charlie@-96.0,36.0"}},
      {"a touch, then an add",
       [&] {
         for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg"})
           std::filesystem::last_write_time(File(ext), std::filesystem::last_write_time(File(ext)) + std::chrono::hours(1));
       },
       "GISAddLocation",
       {"Alpha@-97.4,35.2", "Charlie@-96.0,36.0"}},
      {"the same bytes renamed in, then an add",
       [&] {
         for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg"}) {
           std::filesystem::copy_file(File(ext), File(ext).string() + ".copy");
           std::filesystem::rename(File(ext).string() + ".copy", File(ext));
         }
       },
       "GISAddLocation",
       {"Alpha@-97.4,35.2", "Charlie@-96.0,36.0"}},
      {"another program added a point, then a delete",
       [&] { SaveByAnotherProgram({{"Alpha", kNorman}, {"ExternalBeta", kWichita}}); },
       "GISDeleteLocation",
       {"ExternalBeta@-97.3,37.7"}},
      {"another program added a point near the menu point, then a delete",
       [&] { SaveByAnotherProgram({{"Alpha", kNorman}, {"ExternalBeta", kCharlie}}); },
       "GISDeleteLocation",
       {"Alpha@-97.4,35.2"}},
  };
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  a.ActivateForm();
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    StartFromAlphaAlone(a, b);
    row.meanwhile();
    if (std::string(row.tool) == "GISAddLocation") {
      const std::size_t added = Count("\"Charlie\" location added.");
      Add(a, kCharlie, "Charlie");
      EXPECT_EQ(Count("\"Charlie\" location added."), added + 1);
    } else {
      At(a, std::string(row.file.front()).rfind("Alpha", 0) == 0 ? kCharlie : kNorman);
      h.Tool(row.tool)->trigger();
    }
    ExpectTheSetAndBothWindowsHold(row.file, a, b);
  }
}

// The set kept in another folder through links: after an add the names are still links and
// the files they lead to hold the new point.
TEST_F(LocationsTest, LinksIntoAnotherFolderStayLinksAndTheirTargetsTakeTheAdd) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Norman");
  const std::filesystem::path synced = h.Folder() / "synced";
  std::filesystem::create_directories(synced);
  for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg"}) {
    std::filesystem::rename(File(ext), synced / File(ext).filename());
    std::filesystem::create_symlink(synced / File(ext).filename(), File(ext));
  }
  Add(w, kWichita, "Wichita");
  for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg"}) EXPECT_TRUE(std::filesystem::is_symlink(File(ext))) << ext;
  EXPECT_EQ(FeaturesByGdal(synced / "MyLocations.shp"), (std::vector<std::string>{"Norman@-97.4,35.2", "Wichita@-97.3,37.7"}));
  EXPECT_EQ(Shown(w), (std::vector<std::string>{"Norman", "Wichita"}));
  EXPECT_TRUE(prompt.errors.empty());
}

// A save that cannot be made is told in a message the user closes, and the point it would
// have saved is taken back: the map shows what the file holds.
TEST_F(LocationsTest, AnAddThatCannotBeSavedIsToldAndTakenBack) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Norman");
  {
    NBRTest::Unwritable data(h.Folder() / "data");
    if (!data.Held()) GTEST_SKIP() << "a folder the superuser cannot write needs the immutable flag";
    Add(w, kWichita, "Wichita");
  }
  ASSERT_EQ(prompt.errors.size(), 1u);
  EXPECT_NE(prompt.errors[0].toStdString().find("MyLocations.shp"), std::string::npos) << prompt.errors[0].toStdString();
  EXPECT_EQ(FeaturesByGdal(File()), std::vector<std::string>{"Norman@-97.4,35.2"});
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Norman"});
  EXPECT_NE(h.ConsoleLines().find("DocumentForm:GISAddLocation"), std::string::npos);
}

// A set that cannot be read whole is kept aside and never written over; a .shp that is a link
// leading nowhere is an error in words, not a new empty shapefile.
TEST_F(LocationsTest, ASetThatCannotBeReadOrALinkLeadingNowhereIsToldAndLeftAsItIs) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Norman");
  const std::string damaged = ReadAll(File("shp")).substr(0, 60);
  std::ofstream(File("shp"), std::ios::binary | std::ios::trunc) << damaged;
  AsIfChangedAnHourAgo();
  Add(w, kWichita, "Wichita");
  Platform::SetFileTimesForTesting({});
  ASSERT_EQ(prompt.errors.size(), 1u);
  EXPECT_EQ(ReadAll(File("shp")), damaged);
  EXPECT_EQ(ReadAll(File("shp").string() + ".bad"), damaged);
  EXPECT_EQ(Count("\"Wichita\" location added."), 0u);

  for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg", "shp.style"}) std::filesystem::remove(File(ext));
  h.Maps().LayerCollection()->Clear();
  w.GIS->Delete("My Locations");
  std::filesystem::create_symlink(h.Folder() / "synced" / "MyLocations.shp", File());
  Add(w, kNorman, "Norman");
  ASSERT_EQ(prompt.errors.size(), 2u);
  EXPECT_NE(prompt.errors[1].toStdString().find("does not exist"), std::string::npos) << prompt.errors[1].toStdString();
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_FALSE(std::filesystem::exists(File("dbf")));
  EXPECT_EQ(Locations(w), nullptr);
}

// Another program's save of a file of the set while the client's own save writes its
// temporaries: the check refuses, the set is read again and the command applied once to what
// the other program left, in the file and on every map.
TEST_F(LocationsTest, AnotherProgramsSaveDuringTheSaveHasTheSetReadAgainAndTheCommandAppliedOnce) {
  const MapKit::Point kCharlie{-96.0, 36.0};
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    std::vector<std::string> file;  // the file and each map afterwards
  } table[] = {
      {"a line end appended to MyLocations.prj, renamed in", [&] { AppendLineEndToPrj(); },
       {"Alpha@-97.4,35.2", "Charlie@-96.0,36.0"}},
      {"the whole set saved with another point",
       [&] { SaveByAnotherProgram({{"Alpha", kNorman}, {"ExternalBeta", kWichita}}); },
       {"Alpha@-97.4,35.2", "ExternalBeta@-97.3,37.7", "Charlie@-96.0,36.0"}},
  };
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  a.ActivateForm();
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    StartFromAlphaAlone(a, b);
    DuringEachSave(row.meanwhile, 1);
    const std::size_t added = Count("\"Charlie\" location added.");
    Add(a, kCharlie, "Charlie");
    Platform::SetSaveStepHook({});
    EXPECT_EQ(RanDuringSaves(), 1);
    EXPECT_EQ(Count("\"Charlie\" location added."), added + 1);
    ExpectTheSetAndBothWindowsHold(row.file, a, b);
  }
}

// The first Add Location after a custom-layers file with a slip: saving the My Locations entry
// writes the file without the layers that did not load, so the user is asked first, in the
// window under "My Locations". No keeps the file as it was, the layer on the map and its entry
// for the session; Yes writes it, the copy kept aside staying as it was, and the next save of
// the entry is unasked. After a file that loaded whole the entry is written unasked.
TEST_F(LocationsTest, TheMyLocationsEntryAfterALayersFileWithASlipIsSavedOnlyOnTheUsersWord) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  const struct {
    bool slip;
    bool yes;
  } rows[] = {{true, false}, {true, true}, {false, false}};
  const std::vector<std::string> withTheEntry{"Alpha", "Beta", "My Locations"};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.slip ? std::string("after a slip, answered ") + (row.yes ? "Yes" : "No") : "after a whole load");
    for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg", "shp.style"}) std::filesystem::remove(File(ext));
    w.GIS->Delete("My Locations");
    const std::filesystem::path file = LoadCustomLayersFile(h, "layers-" + std::to_string(++n), "customlayers.xml", row.slip);
    const std::filesystem::path copy = file.string() + ".bad";
    const std::string text = CustomLayersText(row.slip);
    ASSERT_EQ(h.Maps().LoadedInPart(), row.slip);
    prompt.questions.clear();
    prompt.askedIn.clear();
    prompt.warnings.clear();
    prompt.yesNoAnswers = {row.yes};

    Add(w, kNorman, "Norman");
    // The location is saved and on the map, its entry kept for the session, whatever the answer.
    EXPECT_EQ(FeaturesByGdal(File()), std::vector<std::string>{"Norman@-97.4,35.2"});
    EXPECT_EQ(Shown(w), std::vector<std::string>{"Norman"});
    EXPECT_EQ(LayerTitles(h.Maps()), withTheEntry);
    EXPECT_TRUE(prompt.warnings.empty()) << prompt.warnings.front().toStdString();
    EXPECT_TRUE(prompt.errors.empty()) << prompt.errors.front().toStdString();
    if (!row.slip) {
      EXPECT_EQ(Texts(prompt.questions), std::vector<std::string>{});
      EXPECT_EQ(TitlesIn(file), withTheEntry);
      continue;
    }
    EXPECT_EQ(Texts(prompt.questions),
              std::vector<std::string>{
                  "Some layers of the custom layers file could not be read and are not on the maps. They are kept in "
                  "the copy of the file as it was, " + copy.string() + "; saving the My Locations layer writes the "
                  "file without them. Save the custom layers file now?"});
    EXPECT_EQ(prompt.askedIn, (std::vector<std::pair<QWidget*, QString>>{{&w, "My Locations"}}));
    EXPECT_EQ(ReadAll(copy), text);
    if (!row.yes) {
      EXPECT_EQ(ReadAll(file), text);
      continue;
    }
    EXPECT_EQ(TitlesIn(file), withTheEntry);
    // Written, the file gives up nothing more: with the entry removed (and that saved) the next
    // Add Location writes it again unasked.
    h.Maps().LayerCollection()->Remove(3);
    w.GIS->Delete("My Locations");
    ASSERT_TRUE(h.Maps().SaveCustomLayers(file.string()));
    ASSERT_EQ(TitlesIn(file), (std::vector<std::string>{"Alpha", "Beta"}));
    Add(w, kWichita, "Wichita");
    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(TitlesIn(file), withTheEntry);
    EXPECT_EQ(Shown(w), (std::vector<std::string>{"Norman", "Wichita"}));
    EXPECT_EQ(ReadAll(copy), text);
  }
}

// Another program saves a file of the set during each of three saves in a row: the command
// ends in a message, the set and the map are as the other program left them, and the window
// goes on: the next command is saved.
TEST_F(LocationsTest, ThreeSavesInARowChangedByAnotherProgramEndInAMessageAndTheWindowGoesOn) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Alpha");
  DuringEachSave([&] { AppendLineEndToPrj(); }, 3);
  Add(w, kWichita, "Bravo");
  Platform::SetSaveStepHook({});
  EXPECT_EQ(RanDuringSaves(), 3);
  ASSERT_EQ(prompt.errors.size(), 1u);
  EXPECT_NE(prompt.errors[0].toStdString().find("was changed by another program during each of 3 saves; the locations "
                                                "are left as they are there"),
            std::string::npos)
      << prompt.errors[0].toStdString();
  const std::string prj = ReadAll(File("prj"));
  EXPECT_EQ(prj.substr(prj.size() - 3), "\n\n\n");  // as the other program left it
  EXPECT_EQ(FeaturesByGdal(File()), std::vector<std::string>{"Alpha@-97.4,35.2"});
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(Count("\"Bravo\" location added."), 0u);

  Add(w, {-96.0, 36.0}, "Charlie");
  EXPECT_EQ(FeaturesByGdal(File()), (std::vector<std::string>{"Alpha@-97.4,35.2", "Charlie@-96.0,36.0"}));
  EXPECT_EQ(Shown(w), (std::vector<std::string>{"Alpha", "Charlie"}));
  EXPECT_EQ(prompt.errors.size(), 1u);
}

// A set whose .shp, .shx and .dbf hold different numbers of records (files of different saves,
// the older ones without a save's mark: saved by another program or before saves were marked)
// is not whole: kept aside, each file copied beside it, told, and never written over.
TEST_F(LocationsTest, ASetWhoseFilesHoldDifferentNumbersOfRecordsIsKeptAsideAndTold) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  const std::filesystem::path one = h.Folder() / "one";
  const struct {
    std::vector<const char*> fromTheOneRecordSave;
    const char* counts;
    // Saved by another program as the first copy is made: not the version that did not read.
    const char* savedSinceTheRead = nullptr;
  } rows[] = {
      {{"dbf"}, "its .shp, .shx and .dbf hold 2, 2 and 1 records"},
      {{"shp", "shx"}, "its .shp, .shx and .dbf hold 1, 1 and 2 records"},
      {{"dbf"}, "its .shp, .shx and .dbf hold 2, 2 and 1 records", "dbf"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.counts);
    for (const auto& entry : std::filesystem::directory_iterator(h.Folder() / "data"))
      if (entry.path().filename().string().rfind("MyLocations.", 0) == 0) std::filesystem::remove(entry.path());
    std::filesystem::remove_all(one);
    std::filesystem::create_directories(one);
    h.Maps().LayerCollection()->Clear();
    w.GIS->Delete("My Locations");
    prompt.errors.clear();
    Add(w, kNorman, "Norman");
    for (const char* ext : row.fromTheOneRecordSave) std::filesystem::copy_file(File(ext), one / File(ext).filename());
    Add(w, kWichita, "Wichita");
    for (const char* ext : row.fromTheOneRecordSave) {
      std::string unmarked = ReadAll(one / File(ext).filename());
      const auto mark = MapKit::SaveMarkPlace(File(ext).extension().string());
      unmarked.replace(mark->At, mark->Length, mark->Length, '\0');
      std::ofstream(File(ext), std::ios::binary | std::ios::trunc) << unmarked;
    }
    std::vector<std::string> before;
    for (const char* ext : {"shp", "shx", "dbf"}) before.push_back(ReadAll(File(ext)));

    AsIfChangedAnHourAgo();
    const std::string theirs = "saved by another program";
    if (row.savedSinceTheRead)
      Platform::SetCopyAnnouncer([&](const std::filesystem::path&, const std::filesystem::path&) {
        std::ofstream(File(row.savedSinceTheRead), std::ios::binary | std::ios::trunc) << theirs;
        Platform::SetCopyAnnouncer({});
      });
    Add(w, {-96.0, 36.0}, "Omaha");
    Platform::SetCopyAnnouncer({});
    Platform::SetFileTimesForTesting({});
    ASSERT_EQ(prompt.errors.size(), 1u);
    const std::string told = prompt.errors[0].toStdString();
    EXPECT_NE(told.find("MyLocations.shp\" is not whole: " + std::string(row.counts)), std::string::npos) << told;
    EXPECT_NE(told.find("the files are kept as they are, with copies beside them, and no location is saved"),
              std::string::npos)
        << told;
    std::size_t i = 0;
    for (const char* ext : {"shp", "shx", "dbf"}) {
      if (row.savedSinceTheRead && ext == std::string(row.savedSinceTheRead)) {
        EXPECT_EQ(ReadAll(File(ext)), theirs);
        EXPECT_FALSE(std::filesystem::exists(File(ext).string() + ".bad"));
      } else {
        EXPECT_EQ(ReadAll(File(ext)), before[i]) << ext;
        EXPECT_EQ(ReadAll(File(ext).string() + ".bad"), before[i]) << ext;
      }
      ++i;
    }
    EXPECT_EQ(Count("\"Omaha\" location added."), 0u);
  }
}

// A set refused for a file not yet delivered, in the active window and in another: each window
// waits for the set, and reads it again once it is whole, but not while a command of the active
// window runs (it holds the set then): the other window shows the set as the command saved it.
TEST_F(LocationsTest, AWindowWaitingForTheSetReadsItAgainOnlyAfterACommandOfAnotherWindow) {
  DocumentForm& a = Window("DemoPlains");
  DocumentForm& b = Window("DemoUSStates");
  a.ActivateForm();
  StartFromAlphaAlone(a, b);
  ASSERT_EQ(Shown(b), std::vector<std::string>{"Alpha"});
  const std::filesystem::path away = h.Folder() / "MyLocations.dbf.undelivered";
  std::filesystem::rename(File("dbf"), away);
  Add(a, kWichita, "Bravo");
  ASSERT_EQ(prompt.errors.size(), 1u);
  EXPECT_NE(prompt.errors[0].toStdString().find("read again once it is there"), std::string::npos);
  EXPECT_EQ(Locations(b), nullptr) << "the other window read the set partly there";
  const auto watchOf = [](DocumentForm& w) -> QTimer* {
    for (QTimer* timer : w.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
      if (timer->objectName().startsWith("My Locations read again")) return timer;
    return nullptr;
  };
  QTimer* watch = watchOf(b);
  ASSERT_NE(watch, nullptr) << "the other window does not wait for the set";
  int looks = 0;
  QObject::connect(watch, &QTimer::timeout, [&looks] { ++looks; });
  std::filesystem::rename(away, File("dbf"));
  // While Charlie is named the set is whole, and the other window looks at it twice.
  whileNaming = [&] {
    QElapsedTimer waited;
    waited.start();
    while (looks < 2 && !Locations(b) && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(looks, 2);
    EXPECT_EQ(Locations(b), nullptr) << "read during the command";
  };
  prompt.errors.clear();
  Add(a, {-96.0, 36.0}, "Charlie");
  whileNaming = {};
  ExpectTheSetAndBothWindowsHold({"Alpha@-97.4,35.2", "Charlie@-96.0,36.0"}, a, b);
  QElapsedTimer waited;
  waited.start();
  while (watchOf(b) && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(watchOf(b), nullptr) << "still waiting for a whole set";
  EXPECT_EQ(Shown(b), (std::vector<std::string>{"Alpha", "Charlie"}));
}

// A member written in place while the set is read (a tool over a slow link): each read of it
// half written is refused with nothing kept aside, the set looked at again; once whole it reads.
// Files that stopped changing and still do not read are called damaged, and copies kept: at the
// first read where they changed over a minute ago, else once they are the same at a later read
// (by their times, or after kSettledMs where their times lie ahead of the clock).
TEST_F(LocationsTest, ASetStillBeingWrittenIsLookedAtAgainAndCalledDamagedOnlyOnceItStopsChanging) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  const std::string source = "LocationsTest";
  const std::vector<const char*> members{"shp", "shx", "dbf"};
  const struct {
    const char* written;
    std::int64_t fileTimesShiftedS;  // as another machine's clock keeps them
  } rows[] = {{"dbf", 0}, {"shp", 0}, {"dbf", -3600}, {"dbf", 3600}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("the .") + row.written + " written, its times shifted by " +
                 std::to_string(row.fileTimesShiftedS) + " s");
    for (const auto& entry : std::filesystem::directory_iterator(h.Folder() / "data"))
      if (entry.path().filename().string().rfind("MyLocations.", 0) == 0) std::filesystem::remove(entry.path());
    h.Maps().LayerCollection()->Clear();
    w.GIS->Delete("My Locations");
    Add(w, kNorman, "Norman");
    Add(w, kWichita, "Wichita");
    const std::string whole = ReadAll(File(row.written));
    const std::string shp = File().string();
    const auto bad = [&] {
      for (const char* ext : members)
        if (std::filesystem::exists(File(ext).string() + ".bad")) return true;
      return false;
    };
    // Written in place, a piece more before each read.
    const auto writeFirst = [&](std::size_t bytes) {
      const int fd = ::open(File(row.written).c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, whole.data(), bytes), static_cast<ssize_t>(bytes));
      ::close(fd);
    };
    Platform::SetFileTimesForTesting([&](std::int64_t ns) { return ns + row.fileTimesShiftedS * 1'000'000'000; });
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{20}, std::size_t{40}, whole.size() / 2, whole.size() - 2}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes written");
      writeFirst(bytes);
      try {
        LocationSet::Read(shp, source.c_str());
        ADD_FAILURE() << "read half written";
      } catch (...) {
        const std::string told = Platform::AsError(std::current_exception(), source).Description();
        const bool first = bytes == 0 && row.fileTimesShiftedS < 0;
        if (first) {
          EXPECT_NE(told.find("kept as they are, with copies beside them"), std::string::npos) << told;
          EXPECT_TRUE(bad());
          break;
        }
        EXPECT_NE(told.find("changed less than a minute ago, as while a program is still writing them: nothing is "
                            "kept aside yet"),
                  std::string::npos)
            << told;
        EXPECT_TRUE(LocationSet::StillChanging(shp));
        EXPECT_TRUE(LocationSet::Waiting(shp));
        EXPECT_FALSE(bad());
      }
    }
    if (row.fileTimesShiftedS >= 0) {
      // Not changed since the read before: damaged once its times, or the reads, are kSettledMs apart.
      Platform::SetFileTimesForTesting([&](std::int64_t ns) { return ns + row.fileTimesShiftedS * 1'000'000'000; });
      if (row.fileTimesShiftedS > 0) std::this_thread::sleep_for(std::chrono::milliseconds(LocationSet::kSettledMs + 100));
      else AsIfChangedAnHourAgo();
      for (int read = 0; read < 2; ++read) try {
          LocationSet::Read(shp, source.c_str());
          ADD_FAILURE() << "read half written";
        } catch (...) {
          const std::string told = Platform::AsError(std::current_exception(), source).Description();
          const bool damaged = told.find("kept as they are, with copies beside them") != std::string::npos;
          EXPECT_EQ(damaged, read == 1 || row.fileTimesShiftedS > 0) << told;
          EXPECT_EQ(bad(), damaged);
          if (damaged) break;
        }
      EXPECT_EQ(ReadAll(File(row.written).string() + ".bad"), whole.substr(0, whole.size() - 2));
      EXPECT_FALSE(LocationSet::StillChanging(shp));
    }
    Platform::SetFileTimesForTesting({});
    for (const char* ext : members) std::filesystem::remove(File(ext).string() + ".bad");
    // Whole: read, and no longer waited for.
    writeFirst(whole.size());
    EXPECT_EQ(LocationSet::Read(shp, source.c_str())->Shapes().size(), 2u);
    EXPECT_FALSE(LocationSet::Waiting(shp));
  }
}

// A record of a save beside the set (another machine's, which only that machine settles) holds
// the read: the set is waited for until the record is gone.
TEST_F(LocationsTest, ASetWithARecordOfASaveBesideItIsWaitedForUntilTheRecordIsGone) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  Add(w, kNorman, "Norman");
  const std::filesystem::path record = h.Folder() / "data" / ".nbr-save.MyLocations.shp.set-record";
  EXPECT_FALSE(LocationSet::Waiting(File().string()));
  std::ofstream(record, std::ios::binary) << "a record of another machine's save";
  EXPECT_TRUE(LocationSet::Waiting(File().string()));
  std::filesystem::remove(record);
  EXPECT_FALSE(LocationSet::Waiting(File().string()));
}

// The first Add ever, its saves killed at each step, then Add again as on the next start: the
// set is made with the new location (and the killed Add's, where its save was finished), the
// name asked for, and no error told.
TEST_F(LocationsTest, AFirstAddKilledAtEachStepOfItsSavesLeavesTheNextAddMakingTheSet) {
  DocumentForm& w = Window("DemoPlains");
  w.ActivateForm();
  MapWindowHarness::WaitForMaps(w);
  Platform::SetFlushesSkipped(true);
  const std::filesystem::path data = h.Folder() / "data";
  std::set<std::filesystem::path> before;
  for (const auto& entry : std::filesystem::directory_iterator(data)) before.insert(entry.path());
  ASSERT_FALSE(std::filesystem::exists(File()));
  const std::filesystem::path layers = h.Config().LayerConfig->Filepath;
  const bool hadLayers = std::filesystem::exists(layers);
  const std::string layersBefore = hadLayers ? ReadAll(layers) : "";
  int killed = 0;
  for (int stopAt = 0; stopAt < 1000; ++stopAt) {
    SCOPED_TRACE("killed before step " + std::to_string(stopAt));
    for (const auto& entry : std::filesystem::directory_iterator(data))
      if (!before.contains(entry.path())) std::filesystem::remove_all(entry.path());
    if (hadLayers) std::ofstream(layers, std::ios::binary | std::ios::trunc) << layersBefore;
    h.Maps().LayerCollection()->Clear();
    w.GIS->Delete("My Locations");
    prompt.errors.clear();
    prompt.modals.clear();
    if (!AddInAChildKilledAt(w, kWichita, "Bravo", stopAt)) break;
    ++killed;

    Add(w, kNorman, "Alpha");
    const std::vector<std::string> file = FeaturesByGdal(File());
    const std::vector<std::string> alone{"Alpha@-97.4,35.2"}, both{"Bravo@-97.3,37.7", "Alpha@-97.4,35.2"};
    EXPECT_TRUE(file == alone || file == both) << ::testing::PrintToString(file);
    const std::vector<std::string> shown = Shown(w);
    EXPECT_TRUE(shown == std::vector<std::string>{"Alpha"} || shown == (std::vector<std::string>{"Bravo", "Alpha"}))
        << ::testing::PrintToString(shown);
    EXPECT_EQ(prompt.modals, std::vector<QString>{"MyLocationDetail"});
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(prompt.errors.empty()) << prompt.errors.front().toStdString();
    names.clear();
    if (HasFailure()) break;
  }
  EXPECT_GT(killed, 10);
}

}  // namespace
}  // namespace NBRClient::Testing
