// The user's custom GIS layers in a map window: chosen by extension, opened once, shown as
// their entries say, removed by name.
#include <gtest/gtest.h>


#include <algorithm>
#include <fstream>

#include "ConfigurationManager.h"
#include "FileVectorLayer.h"
#include "MapManager.h"
#include "MapWindow/tests/LocationNameTyped.h"
#include "MapWindowHarness.h"
#include "Viewer.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRClient::Testing {
namespace {

constexpr char kSupported[] = "\" not supported. Supported formats are: BIL, BMP, DGN, DXF, E00, JPG, MIF, SHP, TAB, TIFF, Tiger";

class CustomLayersTest : public ::testing::Test {
 protected:
  CustomLayersTest() {
    // A real shapefile (the demo's lake outlines) under a name of its own.
    std::filesystem::create_directories(h.Folder() / "data" / "custom");
    for (const char* ext : {"shp", "shx", "dbf", "prj", "cpg"})
      std::filesystem::copy_file(h.Folder() / "data" / (std::string("lakes.") + ext),
                                 h.Folder() / "data" / "custom" / (std::string("GreatLakes.") + ext));
  }
  std::string Lakes() const { return (h.Folder() / "data" / "custom" / "GreatLakes.shp").string(); }
  void AddEntry(const std::string& title, const std::string& path, bool active = true) {
    auto layer = std::make_shared<NBRMap::Layer>();
    layer->Title = title;
    layer->Filepath = path;
    layer->IsActive = active;
    h.Maps().LayerCollection()->Add(layer);
  }
  std::size_t Count(const std::string& line) const { return h.ConsoleCount(line); }

  MapWindowHarness h;
};

TEST_F(CustomLayersTest, TheExtensionChoosesTheReaderOrRefusesTheLayer) {
  // A "\" path as the custom-layers file may hold it, read as "/".
  std::string windowsStyle = h.Folder().string() + "\\data\\us-states.shp";
  const struct {
    const char* title;
    std::string path;
    const char* refusedLine;  // nullptr: loaded as a shapefile layer
  } cases[] = {
      {"Great Lakes", Lakes(), nullptr},  // lower-case ".shp"
      {"Outlines", windowsStyle, nullptr},
      // A relative path is the file in the program folder, whatever the working folder.
      {"Relative", "data\\custom\\GreatLakes.shp", nullptr},
      {"No Extension", (h.Folder() / "data" / "custom" / "GreatLakes").string(), "Layer format '."},
      {"Dotted Folder", (h.Folder() / "my.layers" / "roads").string(), "Layer format '.layers/roads"},
      {"Notes", (h.Folder() / "data" / "custom" / "roads.Txt").string(), "Layer format '.Txt"},
  };
  for (const auto& c : cases) AddEntry(c.title, c.path);
  DocumentForm& w = h.Open("DemoGreatLakes");
  for (const auto& c : cases) {
    EXPECT_EQ(Count("Generating Custom Layer \"" + std::string(c.title) + "\"..."), 1u) << c.title;
    if (c.refusedLine) {
      EXPECT_EQ(w.GIS->Get(c.title), nullptr) << c.title;
      EXPECT_EQ(Count("\n" + std::string(c.refusedLine) + kSupported + "\n"), 1u) << c.title << "\n" << h.ConsoleLines();
    } else {
      const auto layer = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(w.GIS->Get(c.title));
      ASSERT_NE(layer, nullptr) << c.title;
      EXPECT_GT(layer->ShapeCount(), 0) << c.title;
      EXPECT_TRUE(layer->Active());
      EXPECT_FALSE(layer->IncrementalPaint());
    }
  }
  EXPECT_EQ(h.ConsoleLines().find("DocumentForm:LoadCustomLayers"), std::string::npos) << h.ConsoleText();
  // A fresh window has them between the discussions and the watches.
  EXPECT_LT(w.GIS->Get("_Watch3")->ZOrder(), w.GIS->Get("Great Lakes")->ZOrder());
  EXPECT_LT(w.GIS->Get("Outlines")->ZOrder(), w.GIS->Get("_MD1")->ZOrder());
}

TEST_F(CustomLayersTest, ARemotePathIsRefusedAndEndsTheRun) {
  AddEntry("Remote", "/vsicurl/http://127.0.0.1:9/roads.shp");
  AddEntry("Web", "http://127.0.0.1:9/roads.shp");
  AddEntry("Great Lakes", Lakes());
  DocumentForm& w = h.Open("DemoGreatLakes");
  EXPECT_EQ(w.GIS->Get("Remote"), nullptr);
  EXPECT_EQ(w.GIS->Get("Web"), nullptr);
  // The error ends the run: the layers after the failing one wait for the next one.
  EXPECT_EQ(w.GIS->Get("Great Lakes"), nullptr);
  EXPECT_NE(h.ConsoleLines().find("*** DocumentForm:LoadCustomLayers error ["), std::string::npos) << h.ConsoleLines();
  EXPECT_EQ(Count("Generating Custom Layer \"Great Lakes\"..."), 0u);
  // Load continued with the watches and the rest of the stack.
  EXPECT_NE(w.GIS->Get("_Watch1"), nullptr);
}

// A 4 KB drawing whose blocks insert one another (2^29 lines once expanded) is refused with
// a clear error as the window opens, instead of taking the memory and the window with it.
TEST_F(CustomLayersTest, ADrawingThatExpandsBeyondTheLayerLimitsIsRefused) {
  AddEntry("Bomb", std::string(NBR_SOURCE_DIR) + "/MapKit/tests/data/files/nestedblocks.dxf");
  DocumentForm& w = h.Open("DemoGreatLakes");
  EXPECT_EQ(w.GIS->Get("Bomb"), nullptr);
  EXPECT_NE(h.ConsoleLines().find("*** DocumentForm:LoadCustomLayers error ["), std::string::npos) << h.ConsoleLines();
  EXPECT_NE(h.ConsoleLines().find("nestedblocks.dxf\" expands its blocks to more than that; a layer may hold at most"),
            std::string::npos)
      << h.ConsoleLines();
  EXPECT_NE(w.GIS->Get("_Watch1"), nullptr);
}

TEST_F(CustomLayersTest, ASecondCallAddsNothingAndOnlyAppliesTheVisibility) {
  AddEntry("Great Lakes", Lakes(), true);
  AddEntry("Hidden Lakes", Lakes(), false);
  DocumentForm& w = h.Open("DemoGreatLakes");
  const auto lakes = w.GIS->Get("Great Lakes");
  const auto hidden = w.GIS->Get("Hidden Lakes");
  ASSERT_NE(lakes, nullptr);
  ASSERT_NE(hidden, nullptr);  // switched off, still added
  EXPECT_TRUE(lakes->Active());
  EXPECT_FALSE(hidden->Active());
  const int count = w.GIS->Count();

  h.Maps().LayerCollection()->Item(1)->IsActive = false;
  h.Maps().LayerCollection()->Item(2)->IsActive = true;
  // Even a changed file is not read again while the layer stays.
  h.Maps().LayerCollection()->Item(1)->Filepath = "/nowhere/else.shp";
  w.RefreshCustomLayers();
  EXPECT_EQ(w.GIS->Count(), count);
  EXPECT_EQ(w.GIS->Get("Great Lakes"), lakes);
  EXPECT_FALSE(lakes->Active());
  EXPECT_TRUE(hidden->Active());
  EXPECT_EQ(Count("Generating Custom Layer \"Great Lakes\"..."), 2u);
  EXPECT_EQ(Count("Generating Custom Layer \"Hidden Lakes\"..."), 2u);

  // A layer added later enters on top of the stack.
  AddEntry("More Lakes", Lakes());
  w.RefreshCustomLayers();
  EXPECT_EQ(w.GIS->Get("More Lakes")->ZOrder(), 0);
}

TEST_F(CustomLayersTest, AnEntryTitledLikeAFixedLayerIsSkippedAndNeverTakesItsPlace) {
  const char* reserved[] = {"Image1", "_SA", "_gps", "Image2", "_Measure"};
  for (const char* title : reserved) AddEntry(title, Lakes());
  AddEntry("Great Lakes", Lakes());
  DocumentForm& w = h.Open("DemoGreatLakes");
  for (const char* title : reserved) {
    EXPECT_EQ(Count("Layer \"" + std::string(title) + "\" skipped: the title is the name of a built-in layer."), 1u)
        << title << "\n" << h.ConsoleLines();
    EXPECT_EQ(std::dynamic_pointer_cast<MapKit::FileVectorLayer>(w.GIS->Get(title)), nullptr) << title;
  }
  // The base map and the storm-cell layer stay as they were, hidden cells included.
  ASSERT_NE(w.GIS->Get("Image1"), nullptr);
  EXPECT_FALSE(w.GIS->Get("_SA")->Active());
  EXPECT_NE(std::dynamic_pointer_cast<MapKit::FileVectorLayer>(w.GIS->Get("Great Lakes")), nullptr);
  EXPECT_EQ(h.ConsoleLines().find("DocumentForm:LoadCustomLayers"), std::string::npos) << h.ConsoleText();

  // Removing such an entry removes no fixed layer.
  const int count = w.GIS->Count();
  w.DeleteLayer("Image1");
  w.DeleteLayer("_SA");
  EXPECT_EQ(w.GIS->Count(), count);
  EXPECT_NE(w.GIS->Get("Image1"), nullptr);
  EXPECT_NE(w.GIS->Get("_SA"), nullptr);
}

TEST_F(CustomLayersTest, DeleteLayerRemovesByNameAndAMissingNameChangesNothing) {
  AddEntry("Great Lakes", Lakes());
  DocumentForm& w = h.Open("DemoGreatLakes");
  const int count = w.GIS->Count();
  w.DeleteLayer("Great Lakes");
  EXPECT_EQ(w.GIS->Get("Great Lakes"), nullptr);
  EXPECT_EQ(w.GIS->Count(), count - 1);
  w.DeleteLayer("Rivers");
  EXPECT_EQ(w.GIS->Count(), count - 1);
  EXPECT_NE(h.ConsoleLines().find("Deleting Layer \"Great Lakes\"...\nLayer Deleted.\n"), std::string::npos);
  EXPECT_NE(h.ConsoleLines().find("Deleting Layer \"Rivers\"...\nLayer Deleted.\n"), std::string::npos);
}

// The first location makes the locations' layer entry; where another program changed the
// layers file since it was read, the map window itself says the file was left as it is.
// The layer "My Locations" from a shapefile is the user's location set, read by the set's own
// read (which settles a save a kill stopped, and gives the layer the set's fields); a file of
// any other kind under that title, and a shapefile under any other title, are opened as they are.
TEST(CustomLayersOpenTest, OnlyAShapefileTitledMyLocationsIsReadAsTheLocationSet) {
  const std::string raster = std::string(NBR_SOURCE_DIR) + "/MapKit/tests/data/files/plains.tif";
  const struct {
    const char* title;
    bool shapefile;
    bool asTheSet;
  } rows[] = {
      {"My Locations", true, true},
      {"Great Lakes", true, false},
      {"My Locations", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.title) + (row.shapefile ? ", a shapefile" : ", a picture"));
    MapWindowHarness h;
    auto entry = std::make_shared<NBRMap::Layer>();
    entry->Title = row.title;
    entry->Filepath = row.shapefile ? (h.Folder() / "data" / "lakes.shp").string() : raster;
    entry->IsActive = true;
    h.Maps().LayerCollection()->Add(entry);
    DocumentForm& w = h.Open("DemoGreatLakes");
    const auto layer = w.GIS->Get(row.title);
    ASSERT_NE(layer, nullptr) << h.ConsoleLines();
    const auto vector = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(layer);
    EXPECT_EQ(vector != nullptr, row.shapefile);
    const bool setFields = vector && std::any_of(vector->Fields().begin(), vector->Fields().end(),
                                                 [](const auto& field) { return field.Name == "Type"; });
    EXPECT_EQ(setFields, row.asTheSet);
  }
}

TEST_F(CustomLayersTest, ALocationsEntryThatLeftTheLayersFileAsItIsIsToldInTheMapWindow) {
  const std::filesystem::path file = h.Folder() / "layers.xml";
  std::ofstream(file, std::ios::binary) << "<layers/>";
  h.Maps().LoadCustomLayers(file.string());
  h.Config().LayerConfig->Filepath = file.string();
  const std::string theirs = "<layers><!-- another program's --></layers>";
  std::ofstream(file, std::ios::binary) << theirs;
  TestPrompt prompt;
  prompt.onModal = [](QDialog& dialog) { return TypeLocationName(dialog, "Norman"); };
  DocumentForm& w = h.Open("DemoPlains");
  w.host().Prompt = &prompt;
  w.ActivateForm();
  const QPoint pixel = w.GIS->MapToScreen(MapKit::Point{-97.4, 35.2});
  w.mMenuPointX = pixel.x();
  w.mMenuPointY = pixel.y();
  h.Tool("GISAddLocation")->trigger();
  ASSERT_EQ(h.Maps().LayerCollection()->Count(), 1);
  EXPECT_EQ(h.Maps().LayerCollection()->Item(1)->Title, "My Locations");
  ASSERT_EQ(prompt.warnedIn.size(), 1u) << h.ConsoleLines();
  EXPECT_EQ(prompt.warnedIn[0].first, &w);
  EXPECT_EQ(prompt.warnedIn[0].second, "My Locations");
  EXPECT_TRUE(prompt.warnings[0].contains("kept whole beside it as layers.xml.unsaved")) << prompt.warnings[0].toStdString();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);
}

}  // namespace
}  // namespace NBRClient::Testing
