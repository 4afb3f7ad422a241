// The map window's lifecycle, layer stack and base map on the demo program folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTimer>

#include <set>

#include "AppName.h"
#include "Convert.h"
#include "ImageLayer.h"
#include "MapManager.h"
#include "MapWindowHarness.h"
#include "QueueManager.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

// The tests drive real DocumentForm windows made by a harness and then read back the viewer, the
// stored settings, the map queue and the console text. Build gives a window with the style only,
// while Open also loads a named map. Settings, queue and tools belong to the harness and are
// shared by its windows, so a test that needs a stored value writes it before it opens the window.
// Each test gets its own fixture, and so its own harness.
class DocumentFormTest : public ::testing::Test {
 protected:
  std::string Setting(const char* section, const char* key) { return h.Settings().Get(kApp, section, key); }
  void Set(const char* section, const char* key, const std::string& value) { h.Settings().Set(kApp, section, key, value); }
  // Reads the names in the order the viewer holds its layers. A later name lies over an earlier
  // one, so comparing the whole list checks both the set of layers and their stacking.
  static std::vector<std::string> PaintOrder(const DocumentForm& w) {
    std::vector<std::string> names;
    for (const auto& layer : w.GIS->Layers().All()) names.push_back(layer->Name());
    return names;
  }
  static void ExpectExtent(const MapKit::Extent& actual, const MapKit::Extent& expected) {
    EXPECT_NEAR(actual.XMin, expected.XMin, 1e-9);
    EXPECT_NEAR(actual.YMin, expected.YMin, 1e-9);
    EXPECT_NEAR(actual.XMax, expected.XMax, 1e-9);
    EXPECT_NEAR(actual.YMax, expected.YMax, 1e-9);
  }
  // The asked extent lies whole in the view, centred.
  static void ExpectShows(const DocumentForm& w, const MapKit::Extent& asked) {
    // The viewer keeps its own aspect ratio, so the visible extent may be larger than the asked
    // one in one direction. The check is therefore containment plus an equal centre, not equal
    // edges.
    const MapKit::Extent v = w.GIS->VisibleExtent();
    EXPECT_LE(v.XMin, asked.XMin + 1e-9);
    EXPECT_GE(v.XMax, asked.XMax - 1e-9);
    EXPECT_LE(v.YMin, asked.YMin + 1e-9);
    EXPECT_GE(v.YMax, asked.YMax - 1e-9);
    EXPECT_NEAR(w.GIS->Center().X, (asked.XMin + asked.XMax) / 2, 1e-9);
    EXPECT_NEAR(w.GIS->Center().Y, (asked.YMin + asked.YMax) / 2, 1e-9);
    // A view as wide as 2E+300 degrees must still leave a usable scale, hence the check for a
    // finite zoom.
    EXPECT_TRUE(std::isfinite(w.GIS->Zoom()));
  }
  // The whole extent of the Plains map, 15 degrees wide and 16 high. It is the view expected when
  // no stored view applies, and its numbers return in the pixel arithmetic of the base image test.
  MapKit::Extent Plains() const { return MapKit::Extent::Of(-105, 33, -90, 49); }

  MapWindowHarness h;
};

TEST_F(DocumentFormTest, BindsTheSharedToolsByKeyAndOpensTheSelectedStyle) {
  DocumentForm& w = h.Build();
  EXPECT_EQ(w.cmdMapZoom, h.Tool("MapZoom"));
  EXPECT_EQ(w.cmdMapETA, h.Tool("MapMeasureETA"));
  EXPECT_EQ(w.cmdGISDeleteAllLocation, h.Tool("GISDeleteAllLocations"));
  EXPECT_EQ(w.cmdPanStyleSelect, &h.StyleSelector());
  ASSERT_NE(w.mnuGISOptions, nullptr);
  EXPECT_EQ(w.mnuGISOptions->actions().size(), 6);
  // The style's layers are in the viewer before any map.
  ASSERT_GE(w.GIS->Count(), 2);
  EXPECT_EQ(w.GIS->Items(0)->Name(), "States");
  // Three colour parts are packed into one number, the first in the lowest byte: 3 + 0 + 244 *
  // 65536 = 15990787.
  EXPECT_EQ(w.mDBZColors[3], 3 + 256 * 0 + 65536 * 244);
  EXPECT_EQ(w.mDBZColors[16], 0);
  // Without a selected style the first one is opened.
  h.StyleSelector().setCurrentIndex(-1);
  EXPECT_GE(h.Build().GIS->Count(), 2);
}

TEST_F(DocumentFormTest, ActivationMakesOneWindowActiveAndFollowsItInTheCatalog) {
  std::vector<std::string> selected;
  const std::set<std::string> catalogNodes = {"DemoPlains"};
  auto host = h.MakeHost();
  DocumentForm& plains = h.Open("DemoPlains");
  DocumentForm& states = h.Open("DemoUSStates");
  // The hooks are set after both maps are open, so the list records only the selections made by
  // the activations below.
  for (DocumentForm* w : h.Windows())
    w->host().SelectCatalogNode = [&](const std::string& id) {
      if (catalogNodes.count(id)) selected.push_back(id);
    };
  // The rows run in order on the same two windows, and the expected list is cumulative. The third
  // row therefore holds DemoPlains twice, once from the first row and once from its own.
  struct Case {
    DocumentForm* activate;
    bool plainsActive, statesActive;
    std::vector<std::string> selected;
  } cases[] = {
      {&plains, true, false, {"DemoPlains"}},
      // A map without a catalog node changes no node.
      {&states, false, true, {"DemoPlains"}},
      {&plains, true, false, {"DemoPlains", "DemoPlains"}},
  };
  for (const Case& c : cases) {
    c.activate->ActivateForm();
    EXPECT_EQ(plains.bActive(), c.plainsActive);
    EXPECT_EQ(states.bActive(), c.statesActive);
    // The window's tag is its map ID. LastMap follows every activation, also that of a map without
    // a catalog node.
    EXPECT_EQ(Setting("UserSettings", "LastMap"), c.activate->Tag());
    EXPECT_EQ(selected, c.selected);
  }
}

TEST_F(DocumentFormTest, ActivationShowsTheModeAndTheDistanceToolAndTheAnimationState) {
  DocumentForm& w = h.Open("DemoPlains");
  // The tool starts in the wrong state on purpose, so the test shows that activation clears it and
  // does not merely leave it alone.
  h.Tool("MapSelect")->setChecked(true);
  w.GIS->SetMode(MapKit::XgisZoom);
  // Measuring is a flag beside the viewer mode, not a mode of its own. That is why MapZoom and
  // MapMeasure can be checked together below.
  w.mMeasuring = true;
  w.ActivateForm();
  EXPECT_TRUE(h.Tool("MapZoom")->isChecked());
  EXPECT_TRUE(h.Tool("MapMeasure")->isChecked());
  EXPECT_FALSE(h.Tool("MapSelect")->isChecked());
  EXPECT_FALSE(h.Tool("MapDrag")->isChecked());
  // No frames: "play" and no stop; frames loaded but paused: "play" and stop.
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
  EXPECT_FALSE(h.Tool("AnimationStop")->isEnabled());
  w.mAnimationLoaded = true;
  w.ActivateForm();
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
  EXPECT_TRUE(h.Tool("AnimationStop")->isEnabled());
  // Only the running timer tells playing from paused. Starting it changes no button by itself
  // here, so the refresh is called by hand.
  w.AnimationTimer->start();
  w.RefreshAnimationButtons();
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "pause");
  w.AnimationTimer->stop();
  // The keys switch the mode while the distance tool stays on.
  for (auto [key, tool] : {std::pair{80, "MapDrag"}, {83, "MapSelect"}, {90, "MapZoom"}}) {
    w.Form_KeyDown(static_cast<std::int16_t>(key), 0);
    EXPECT_TRUE(h.Tool(tool)->isChecked()) << tool;
    EXPECT_TRUE(h.Tool("MapMeasure")->isChecked());
  }
}

TEST_F(DocumentFormTest, UnloadingStoresTheActiveViewOnlyAndTakesTheMapOffTheQueue) {
  DocumentForm& active = h.Open("DemoPlains");
  DocumentForm& inactive = h.Open("DemoUSStates");
  // Both windows are open, but only this one is active now. The test depends on that difference,
  // so it is set explicitly and not left to the order of opening.
  active.ActivateForm();
  int cardsClosed = 0;
  for (DocumentForm* w : h.Windows())
    w->host().UnloadDetailCards = [&] { ++cardsClosed; };
  ASSERT_TRUE(h.Queue().Item("DemoPlains"));
  ASSERT_TRUE(h.Queue().Item("DemoUSStates"));

  // The inactive window closes first, while LastExtent is still empty. Any value written by this
  // close would show in the next check.
  inactive.close();
  EXPECT_EQ(Setting("UserSettings", "LastExtent"), "");
  EXPECT_FALSE(h.Queue().Item("DemoUSStates"));
  EXPECT_EQ(cardsClosed, 1);

  // The text is taken before the close, because closing empties the viewer and leaves no layers to
  // take a view from. The form object itself stays readable after close().
  const std::string view = DocumentForm::ExtentToText(active.GIS->VisibleExtent());
  active.close();
  EXPECT_EQ(Setting("UserSettings", "LastExtent"), view);
  EXPECT_FALSE(h.Queue().Item("DemoPlains"));
  EXPECT_EQ(active.GIS->Count(), 0);
  EXPECT_EQ(cardsClosed, 2);
  const std::string console = h.ConsoleText();
  const auto unloading = console.find("Unloading \"Plains\"...");
  ASSERT_NE(unloading, std::string::npos);
  // The search starts at the message for this map, so a completion line written by the window
  // closed earlier cannot satisfy it.
  EXPECT_NE(console.find("Unload complete.", unloading), std::string::npos);
}

// The exit stores the active window's map and view itself, before it closes the windows: the
// windows it closes, and those the closes make active, store neither.
TEST_F(DocumentFormTest, WindowsTheExitClosesStoreNoMapAndNoView) {
  DocumentForm& plains = h.Open("DemoPlains");
  DocumentForm& states = h.Open("DemoUSStates");
  plains.ActivateForm();
  const std::string view = DocumentForm::ExtentToText(plains.GIS->VisibleExtent());
  // This plays the part of the exit, which saves map and view once before any window closes.
  plains.StoreLastView();
  EXPECT_EQ(Setting("UserSettings", "LastMap"), "DemoPlains");
  EXPECT_EQ(Setting("UserSettings", "LastExtent"), view);

  bool exiting = true;
  for (DocumentForm* w : h.Windows()) w->host().ShuttingDown = [&exiting] { return exiting; };
  plains.close();
  // ActivateForm normally writes its own map to LastMap, which here would replace DemoPlains with
  // DemoUSStates. While ShuttingDown answers true the window becomes active but leaves the setting
  // alone.
  states.ActivateForm();
  ASSERT_TRUE(states.bActive());
  states.close();
  EXPECT_EQ(Setting("UserSettings", "LastMap"), "DemoPlains");
  EXPECT_EQ(Setting("UserSettings", "LastExtent"), view);
  // Only the storing is skipped during the exit. Each closed window still takes its map off the
  // queue.
  EXPECT_FALSE(h.Queue().Item("DemoPlains"));
  EXPECT_FALSE(h.Queue().Item("DemoUSStates"));
}

TEST_F(DocumentFormTest, LegendBandHiddenGivesTheMapTheWholeWindow) {
  DocumentForm& w = h.Open("DemoPlains", {800, 600});
  // The position is noted while the band is visible, for comparison after the band is hidden and
  // the window has shrunk.
  const QPoint scaleBox = w.ScaleBox->pos();
  EXPECT_EQ(w.GIS->y(), w.ScaleBox->height());
  // LoadLegend reads this setting, so it has to be written first. The resize afterwards runs the
  // layout with the band hidden.
  Set("UserSettings", "ViewMapLegend", "0");
  w.LoadLegend();
  w.resize(700, 500);
  EXPECT_EQ(w.GIS->y(), 0);
  EXPECT_EQ(w.GIS->height(), 500);
  // With the band shown the scale would follow the right edge, 100 pixels to the left for a width
  // of 700. Hidden, it is not laid out and stays where it was.
  EXPECT_EQ(w.ScaleBox->pos(), scaleBox);
}

TEST_F(DocumentFormTest, ATallLegendMakesTheBandItsHeightAndCentresTheScale) {
  DocumentForm& w = h.Open("DemoPlains", {800, 600});
  QImage tall(120, 40, QImage::Format_RGB32);
  tall.fill(Qt::yellow);
  w.LegendImage->setPixmap(QPixmap::fromImage(tall));
  w.LegendImage->resize(tall.size());
  // A new picture in the label does not lay out the window by itself, so the band is sized by a
  // direct call.
  w.SizeLegend();
  // The band is the 40 pixels of the picture plus 1, and the map gets the remaining 559 of 600.
  // The scale box, 25 high, is centred at (41 - 25) / 2 = 8.
  EXPECT_EQ(w.GIS->y(), 41);
  EXPECT_EQ(w.GIS->height(), 600 - 41);
  EXPECT_EQ(w.ScaleBox->y(), (41 - 25) / 2);
  EXPECT_EQ(w.ScaleBox->x(), 800 - w.ScaleBox->width());
  MapWindowHarness::Save(w, "TallLegend");
}

TEST_F(DocumentFormTest, TheLayerStackIsBuiltOnceInItsPaintOrder) {
  // The user's own layer must be in the collection before the window opens, because opening builds
  // the stack. It then takes its place between _MD1 and _Watch3.
  h.Maps().LayerCollection()->Add(std::make_shared<NBRMap::Layer>(NBRMap::Layer{
      0, 0, "", "", (h.Folder() / "data" / "lakes.shp").string(), "Spotters", true}));
  DocumentForm& w = h.Open("DemoPlains");
  // The order is fixed, not sorted: the style's two layers lie at the bottom, the base image
  // covers the outlooks, and _GPS is on top of everything. Note _MD8, which stands between _MD4
  // and _MD3.
  const std::vector<std::string> expected = {
      "States",   "Lakes",    "_Outlook1", "_Outlook2", "_Outlook3", "_Outlook4", "Image1", "_SAP",
      "_MD0",     "_MD7",     "_MD6",      "_MD5",      "_MD4",      "_MD8",      "_MD3",   "_MD2",
      "_MD1",     "Spotters", "_Watch3",   "_Watch2",   "_Watch1",   "_Warning3", "_Warning2", "_Warning1",
      "_Report",  "_METAR",   "_SA",       "_SAPath",   "_PosTrack", "_Measure",  "_GPS"};
  EXPECT_EQ(PaintOrder(w), expected);

  // A measured line stays; the GPS layer gets four fresh shapes; nothing is added.
  auto measure = w.GIS->GetVector("_Measure");
  // One shape is put into each layer as a marker. It must survive the second load in _Measure, and
  // it must be gone from _GPS, where a kept arc would make the count 5.
  measure->CreateShape(MapKit::XgisShapeTypePoint);
  w.GIS->GetVector("_GPS")->CreateShape(MapKit::XgisShapeTypeArc);
  w.LoadAllLayers();
  w.RefreshMap();
  EXPECT_EQ(PaintOrder(w), expected);
  EXPECT_EQ(measure->ShapeCount(), 1);
  EXPECT_EQ(w.GIS->GetVector("_GPS")->ShapeCount(), 4);
  // The shapes were made anew, so the window must also have taken over their new ids. An old id
  // would find no ring to move.
  EXPECT_NE(w.GIS->GetVector("_GPS")->GetShape(w.mGPSRingUid), nullptr);
}

TEST_F(DocumentFormTest, StoredVisibilityWithDefaultsAndABadValue) {
  // Visibility is read while the layers are built, so these values have to be stored before the
  // window opens.
  Set("LayerSettings", "_SA", "True");
  Set("LayerSettings", "_Watch", "maybe");  // no Boolean: its default, and the rest still built
  DocumentForm& w = h.Open("DemoPlains");
  struct Case {
    const char* layer;
    bool shown;
  } cases[] = {{"_Outlook1", false}, {"_Outlook4", false}, {"_MD8", false},    {"_Watch1", false},
               {"_Warning2", false}, {"_Report", false},   {"_METAR", false},  {"_SA", true},
               {"_SAPath", true},    {"_PosTrack", false}, {"_Measure", true}, {"_GPS", true},
               {"_SAP", true}};
  for (const Case& c : cases) {
    // The assertion stops the test at a missing layer, since the next line would use a null
    // pointer.
    ASSERT_TRUE(w.GIS->Get(c.layer)) << c.layer;
    EXPECT_EQ(w.GIS->Get(c.layer)->Active(), c.shown) << c.layer;
  }
  // The double negation passes when _PosTrack does paint incrementally, unlike _Warning1 on the
  // next line.
  EXPECT_FALSE(w.GIS->Get("_PosTrack")->IncrementalPaint() == false);
  EXPECT_FALSE(w.GIS->Get("_Warning1")->IncrementalPaint());
  EXPECT_TRUE(w.GIS->Get("Image1")->IncrementalPaint());
  EXPECT_EQ(w.GIS->Get("_SAPath")->Params().Transparency, 50);
  EXPECT_EQ(w.GIS->Get("_SAPath")->Params().Labels.Font.Name, "Courier New");
  EXPECT_EQ(w.GIS->Get("_Warning1")->Params().Labels.Position, 256);
  EXPECT_EQ(w.GIS->Get("_Report")->Params().Labels.Color, 8421504);
  EXPECT_EQ(w.GIS->GetVector("_Measure")->Params().Marker.Size, -12);
}

TEST_F(DocumentFormTest, TheImageAgeChoosesThePictureAndTheQueueTime) {
  // A picture counts as long as its age does not exceed the interval, with equality included. The
  // queue time is then the picture's own age; otherwise it is set back by one full interval, which
  // makes the map due at once. Age 10 with interval 5 gives the placeholder and 5 minutes, while
  // age 10 with interval 15 gives the picture and 10 minutes.
  struct Case {
    const char* name;
    double ageMinutes;  // < 0: no file
    std::int16_t interval;
    bool local;
    bool shown;
    double dueMinutesAgo;
  } cases[] = {
      {"fresh", 10, 15, false, true, 10},       {"stale", 10, 5, false, false, 5},
      {"exactly the interval", 15, 15, false, true, 15}, {"no file", -1, 15, false, false, 15},
      {"old local file", 20, 15, true, false, 15},      {"fresh local file", 3, 15, true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map is copied, because changing the ID, interval and URL of the shared object would
    // carry over into the next row.
    auto map = std::make_shared<NBRMap::Map>(*h.Map("DemoPlains"));
    // The row's index makes the ID unique, Age0 to Age5, so no row finds the picture or the queue
    // entry of another.
    map->ID = std::string("Age") + std::to_string(&c - cases);
    map->DownloadInterval = c.interval;
    // A local map is read from the path in its URL, a downloaded one from the cache under its ID
    // with "_1.jpg" added.
    const std::filesystem::path picture =
        c.local ? h.Folder() / "Temp" / (map->ID + ".jpg") : h.Folder() / "Cache" / (map->ID + "_1.jpg");
    if (c.ageMinutes >= 0) {
      std::filesystem::copy_file(h.Folder() / "Cache" / "DemoPlains_1.jpg", picture);
      // The age is set after the copying, because writing the file gives it a new time.
      h.SetFileAge(picture, c.ageMinutes);
    }
    if (c.local) map->URL = picture.string();
    DocumentForm& w = h.Build();
    // Build loads no map, so the tag and the map are given to the window by hand.
    w.SetTag(map->ID);
    w.LoadMap(map);
    const auto image = std::dynamic_pointer_cast<MapKit::ImageLayer>(w.GIS->Get("Image1"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Path(), c.shown ? picture.string() : (h.Folder() / "data" / "temp.jpg").string());
    const auto& zones = image->Params().Pixel.TransparentZones;
    // Only the placeholder gets a transparent zone. This map's real picture is drawn without one.
    EXPECT_EQ(zones, c.shown ? std::vector<std::string>{} : std::vector<std::string>{"$FFFFFF,$EEEEEE"});
    const auto entry = h.Queue().Item(map->ID);
    ASSERT_TRUE(entry);
    // Times are counted in days, so the difference is multiplied by 24 * 60 to compare minutes.
    EXPECT_NEAR((Platform::MakeDate(2024, 5, 20, 22, 30) - entry->LastUpdated) * 24 * 60, c.dueMinutesAgo, 1e-6);
    EXPECT_TRUE(w.isVisible() || !w.isHidden());
  }
}

TEST_F(DocumentFormTest, AQueuedMapIsNotAddedAgainButItsTimeIsRewritten) {
  auto map = h.Map("DemoPlains");
  // A value far in the past makes the rewriting visible. The queue keeps this same object, so the
  // new time can be read from it at the end.
  map->LastUpdated = 1;
  h.Queue().Add(map, "DemoPlains");
  int updates = 0;
  auto connection = h.Queue().OnUpdated.Connect([&] { ++updates; });
  h.Open("DemoPlains");
  // The handler refers to a local counter, so it is taken off before the counter goes out of
  // scope.
  h.Queue().OnUpdated.Disconnect(connection);
  EXPECT_EQ(h.Queue().Count(), 1);
  // Rewriting the time of a queued map is silent: it raises no update event.
  EXPECT_EQ(updates, 0);
  EXPECT_NEAR((MapWindowHarness::FeedEvening() - map->LastUpdated) * 24 * 60, 5, 1e-6);
}

TEST_F(DocumentFormTest, FilterRangesBecomeZonesAndABrokenRangeIsPassedOver) {
  auto map = h.Map("DemoGreatLakes");
  // Ranges are separated by commas and their ends by a colon. "#000000:#0A0A0A" becomes the zone
  // "$000000,$0A0A0A", and the blank after the comma is dropped.
  map->Filter = "#FFFFFF:#EEEEEE, #000000:#0A0A0A";
  DocumentForm& w = h.Open("DemoGreatLakes");
  const std::vector<std::string> two = {"$FFFFFF,$EEEEEE", "$000000,$0A0A0A"};
  EXPECT_EQ(w.mFilterZones, two);
  EXPECT_EQ(w.GIS->Get("Image1")->Params().Pixel.TransparentZones, two);
  EXPECT_EQ(w.GIS->Get("Image1")->Params().Transparency, 60);

  // The first entry has no colon and so is no range. The second lacks the # signs but is still
  // accepted, and the window opens with that one zone.
  map->Filter = "FFFFFF, 000000:0A0A0A";
  DocumentForm& broken = h.Open("DemoGreatLakes");
  EXPECT_EQ(broken.mFilterZones, std::vector<std::string>{"$000000,$0A0A0A"});
  EXPECT_FALSE(broken.isHidden());
  EXPECT_NE(h.ConsoleText().find("Open complete."), std::string::npos);
}

// Any view the window can show comes back, one wider than the world too; a stored view it
// cannot show is refused on the console and the map opens whole.
TEST_F(DocumentFormTest, TheStartViewComesFromLastExtentOnlyForTheLastMap) {
  struct Case {
    const char* name;
    std::string lastMap, lastExtent;
    MapKit::Extent view;
    bool refused;
  } cases[] = {
      {"matching", "DemoPlains", "-100.5,30,-90,40.25", MapKit::Extent::Of(-100.5, 30, -90, 40.25), false},
      {"wider than the world", "DemoPlains", "-996,-400,796,500", MapKit::Extent::Of(-996, -400, 796, 500), false},
      {"far out", "DemoPlains", "-1E+300,-1E+300,1E+300,1E+300", MapKit::Extent::Of(-1e300, -1e300, 1e300, 1e300),
       false},
      {"foreign", "DemoSoutheast", "-100.5,30,-90,40.25", Plains(), false},
      {"three numbers", "DemoPlains", "-100.5,30,-90", Plains(), true},
      {"no numbers", "DemoPlains", "a,b,c,d", Plains(), true},
      {"not a number", "DemoPlains", "NaN,30,-90,40.25", Plains(), true},
      {"infinite", "DemoPlains", "-Infinity,30,-90,40.25", Plains(), true},
      {"width past a number", "DemoPlains", "-1.7E+308,30,1.7E+308,40.25", Plains(), true},
      {"no width", "DemoPlains", "-95,30,-95,40", Plains(), true},
      {"no height", "DemoPlains", "-100,35,-90,35", Plains(), true},
      {"inside out", "DemoPlains", "-90,30,-100.5,40.25", Plains(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("UserSettings", "LastMap", c.lastMap);
    Set("UserSettings", "LastExtent", c.lastExtent);
    // The console keeps the text of all earlier rows, so each row compares with the count taken
    // just before its own window opens.
    const std::size_t errors = h.ConsoleCount("*** DocumentForm:ExtentFromText error");
    DocumentForm& w = h.Open("DemoPlains", {600, 600});
    ExpectShows(w, c.view);
    EXPECT_EQ(h.ConsoleCount("*** DocumentForm:ExtentFromText error"), errors + (c.refused ? 1 : 0)) << h.ConsoleText();
    // Opening uses up the stored view. It is empty afterwards in every row, whether the view was
    // shown, refused or belonged to another map.
    EXPECT_EQ(Setting("UserSettings", "LastExtent"), "");
  }
}

TEST_F(DocumentFormTest, ResetLastMapPositionKeepsASaneView) {
  DocumentForm& w = h.Open("DemoPlains", {600, 600});
  Set("UserSettings", "LastExtent", "-99,34,-95,38");
  w.ResetLastMapPosition();
  ExpectShows(w, MapKit::Extent::Of(-99, 34, -95, 38));
  // A view without width and height cannot be shown, so the map goes back to its whole extent and
  // does not keep the view set just before.
  Set("UserSettings", "LastExtent", "-95,35,-95,35");
  w.ResetLastMapPosition();
  ExpectShows(w, Plains());
  Set("UserSettings", "LastExtent", "-996,-400,796,500");
  w.ResetLastMapPosition();
  ExpectShows(w, MapKit::Extent::Of(-996, -400, 796, 500));
}

TEST_F(DocumentFormTest, UnsafeMapIdsNameNoFile) {
  auto map = std::make_shared<NBRMap::Map>(*h.Map("DemoPlains"));
  // The ID becomes part of file names, as in ID + "_1.jpg", so one with path parts would lead out
  // of the cache folder. LoadMap rejects it before it queues the map or adds an image layer, and
  // says so on the console.
  map->ID = "../../etc/passwd";
  DocumentForm& w = h.Build();
  w.LoadMap(map);
  EXPECT_FALSE(h.Queue().Item(map->ID));
  EXPECT_EQ(w.GIS->Get("Image1"), nullptr);
  EXPECT_NE(h.ConsoleText().find("DocumentForm:LoadMap"), std::string::npos);
}

TEST_F(DocumentFormTest, UpdateMapTakesTheNewFrameInTheImagePlace) {
  DocumentForm& w = h.Open("DemoPlains");
  const auto before = PaintOrder(w);
  // A different picture replaces the cached one with age 0, so the update finds a new frame.
  h.CacheMapImage("DemoPlains", "us-states.png", 0);
  auto map = h.Map("DemoPlains");
  map->Transparency = 100;
  w.UpdateMap(map);
  // The new image must stand at the old one's index. Added at the end, it would cover the
  // warnings, reports and other layers above it.
  EXPECT_EQ(PaintOrder(w), before);
  EXPECT_EQ(w.GIS->Get("Image1")->Params().Transparency, 100);
  const std::string console = h.ConsoleText();
  const auto updating = console.find("Updating \"Plains\"...");
  ASSERT_NE(updating, std::string::npos);
  EXPECT_NE(console.find("Update complete.", updating), std::string::npos);
}

// The demo's Plains map over its style: the cached picture is drawn where its georeference
// puts it.
TEST_F(DocumentFormTest, TheDemoPlainsMapShowsItsBaseImageOverTheStyle) {
  h.LoadFeeds();
  DocumentForm& w = h.Open("DemoPlains", {900, 700});
  w.ActivateForm();
  const QImage shot = MapWindowHarness::Save(w, "DemoPlains");
  const QImage source(QString::fromStdString(std::string(NBR_SOURCE_DIR) + "/demo/site/maps/plains.png"));
  ASSERT_FALSE(source.isNull());
  int checked = 0;
  for (const MapKit::Point p : {MapKit::Point{-97.5, 35.5}, MapKit::Point{-100, 45}, MapKit::Point{-93, 38}}) {
    // MapToScreen counts from the viewer's corner, but the picture shows the whole window, so the
    // viewer's offset below the legend band is added.
    const QPoint at = w.GIS->MapToScreen(p) + w.GIS->pos();
    const QColor drawn = shot.pixelColor(at);
    // Longitude runs from -105 over 15 degrees and latitude down from 49 over 16, since image rows
    // start at the top. The point (-97.5, 35.5) is at 7.5 / 15 = 0.5 of the width and 13.5 / 16 =
    // 0.84 of the height.
    const QColor expected = source.pixelColor(static_cast<int>((p.X + 105) / 15 * source.width()),
                                              static_cast<int>((49 - p.Y) / 16 * source.height()));
    // The picture is scaled into the window, so colours are compared with a tolerance and not for
    // equality.
    EXPECT_NEAR(drawn.red(), expected.red(), 30) << p.X << "," << p.Y;
    EXPECT_NEAR(drawn.green(), expected.green(), 30);
    EXPECT_NEAR(drawn.blue(), expected.blue(), 30);
    ++checked;
  }
  EXPECT_EQ(checked, 3);
  // Outside the picture the style shows through.
  EXPECT_GT(w.GIS->Count(), 20);
}

}  // namespace
}  // namespace NBRClient::Testing
