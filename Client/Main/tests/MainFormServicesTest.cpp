// The main window wired to its services: maps opened into document windows, the GPS
// command, alerts and the status panel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <QApplication>

#include <set>

#include "DocumentForm.h"
#include "Fixture.h"
#include "Viewer.h"
#include "VectorLayer.h"
#include "QueueManager.h"
#include "GPSPosition.h"
#include "MainFormMapHost.h"
#include "SAPManager.h"
#include "SpeedSamples.h"

using namespace NBRClient;
using namespace NBRClient::Testing;

namespace {

std::vector<std::string> Captions(MainForm& form) {
  std::vector<std::string> captions;
  for (QMdiSubWindow* window : form.dsMain.Documents()->subWindowList())
    captions.push_back(window->windowTitle().toStdString());
  return captions;
}

}  // namespace

TEST_F(MainFormTest, OpenedMapsBecomeDocumentWindows) {
  for (const char* id : {"Radar", "Sat", "Temps", "Wind"}) {
    auto map = std::make_shared<NBRMap::Map>();
    map->ID = id;
    map->Title = std::string(id) + " map";
    map->LastUpdated = Platform::MakeDate(2024, 5, 20, 18, 5);
    global->g_MapManager->MapCollection()->Add(map, id);
  }
  MainForm& form = Form();
  std::vector<std::string> made;
  form.MapHost().SetFactory([&made] {
    made.push_back("map");
    return new FakeMap("");
  });
  for (const char* id : {"Radar", "Sat", "Temps", "Radar"}) global->g_MapManager->OpenMap(id);
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"Radar map (6:05 PM)", "Sat map (6:05 PM)", "Temps map (6:05 PM)"}));
  EXPECT_EQ(made.size(), 3u);
  EXPECT_TRUE(prompt->questions.empty());

  global->g_MapManager->OpenMap("Wind");  // the fourth asks; No opens nothing
  ASSERT_EQ(prompt->questions.size(), 1u);
  EXPECT_EQ(form.dsMain.Documents()->subWindowList().size(), 3);

  global->g_MapManager->OpenMap("NoSuchMap");
  EXPECT_NE(ConsoleText().find(" *** OpenMap error [91]"), std::string::npos) << ConsoleText();
}

TEST_F(MainFormTest, AFailedGPSActivationLeavesTheCommandUnticked) {
  global->g_ConfigurationManager->GPSConfig->BaudRate = "4800";
  global->g_ConfigurationManager->GPSConfig->CommPort = 1;
  settings->Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", (folder / "no-receiver").string());
  MainForm& form = Form();
  QAction* command = Command("GPSActivate");
  command->trigger();  // as a click: Qt ticks it first
  EXPECT_FALSE(command->isChecked());
  EXPECT_FALSE(g_GPSActive);
  EXPECT_EQ(form.GPS->Status(), GPSPosition::kError);
  EXPECT_EQ(form.GPS->Description(), "Error accessing device");
  EXPECT_NE(ConsoleText().find(" *** GPS Activate error [8010]"), std::string::npos) << ConsoleText();
  // The status panel shows the newest line once the turn ends.
  QApplication::processEvents();
  EXPECT_EQ(form.Panel("Status")->text().toStdString(),
            " GPS device not detected. Please make sure the device is outputting in NMEA mode..");
}

TEST_F(MainFormTest, AnAlertWithThePerimeterLayerOffOnlyWritesTheConsole) {
  global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
  global->g_SAPManager->SoundAlarm(true);
  settings->Set("Nimbrel 2.5", "LayerSettings", "_SAP", "False");
  Form();
  std::string message = "Tornado Warning", id = "Warning:ID0", type, label = "Home";
  double distance = 3;
  std::int16_t direction = 90, stormDirection = -1, stormSpeed = -1;
  float eta = 0;
  global->g_SAPManager->OnAlert.Raise(message, id, type, distance, direction, label, stormDirection, stormSpeed, eta);
  EXPECT_TRUE(ConsoleText().ends_with("\r\n Tornado Warning")) << ConsoleText();
}

// Opened maps get real map windows, which the window commands and the key forwarding drive.
TEST_F(MainFormTest, OpenedMapsGetMapWindowsThatTheWindowCommandsDrive) {
  OpenDemoMap({"Plains", "South"});
  MainForm& form = Form();
  const auto windows = form.MapDocuments();
  ASSERT_EQ(windows.size(), 2u);
  auto* plains = qobject_cast<DocumentForm*>(windows[0]);
  auto* south = qobject_cast<DocumentForm*>(windows[1]);
  ASSERT_TRUE(plains && south);
  for (DocumentForm* w : {plains, south}) {
    EXPECT_TRUE(w->GIS->Get("Image1"));
    EXPECT_TRUE(w->GIS->Get("States"));  // the demo style from the style selector
    EXPECT_TRUE(w->GIS->GetVector("_GPS"));
    EXPECT_EQ(w->cmdMapZoom, Command("MapZoom"));
    EXPECT_TRUE(global->g_QueueManager->Item(w->Tag()));
  }
  EXPECT_TRUE(south->bActive());
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastMap"), "South");

  form.cmdWindowNextMap_Click();
  EXPECT_TRUE(plains->bActive());
  EXPECT_FALSE(south->bActive());
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastMap"), "Plains");

  form.Window_KeyDown(90, 0);  // Z: zoom mode in the active map
  EXPECT_EQ(plains->GIS->Mode(), 2);
  EXPECT_EQ(south->GIS->Mode(), 0);
  EXPECT_TRUE(Command("MapZoom")->isChecked());

  form.cmdWindowTile_Click();
  for (DocumentForm* w : {plains, south}) EXPECT_EQ(w->GIS->width(), w->width());

  const std::string view = DocumentForm::ExtentToText(plains->GIS->VisibleExtent());
  form.cmdWindowCloseMap_Click();
  QApplication::processEvents();
  EXPECT_EQ(form.MapDocuments().size(), 1u);
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "LastExtent"), view);
  EXPECT_FALSE(global->g_QueueManager->Item("Plains"));
  EXPECT_TRUE(global->g_QueueManager->Item("South"));
}

// A map opened while the maps are tiled is laid out in its cell after it was loaded: it shows
// the whole of its map there, as it would in a window of that size from the start.
TEST_F(MainFormTest, AMapOpenedWhileTiledShowsItsWholeMapInItsCell) {
  const NBRMap::Georeference bounds{49, 33, -90, -105};
  OpenDemoMap({"Plains", "South"}, bounds);
  MainForm& form = Form();
  form.cmdWindowTile_Click();
  auto map = std::make_shared<NBRMap::Map>(*global->g_MapManager->MapCollection()->Item("Plains"));
  map->ID = map->Title = "East";
  global->g_MapManager->MapCollection()->Add(map, "East");
  global->g_MapManager->OpenMap("East");
  QApplication::processEvents();
  ASSERT_EQ(form.MapDocuments().size(), 3u);
  auto* east = qobject_cast<DocumentForm*>(form.MapDocuments().back());
  ASSERT_TRUE(east);
  // The third window has the lower half of the area.
  const QSize area = form.dsMain.Documents()->viewport()->size();
  EXPECT_EQ(form.dsMain.DocumentWindows().back()->geometry(), QRect(0, area.height() / 2, area.width(), area.height() - area.height() / 2));
  EXPECT_TRUE(Grab(form).save(PicturePath("TiledThirdMap.png")));

  const MapKit::Extent whole = east->GIS->Get("Image1")->Extent();
  const MapKit::Extent view = east->GIS->VisibleExtent();
  EXPECT_TRUE(view.XMin <= whole.XMin + 1e-6 && view.XMax >= whole.XMax - 1e-6 && view.YMin <= whole.YMin + 1e-6 &&
              view.YMax >= whole.YMax - 1e-6)
      << DocumentForm::ExtentToText(view);
  const double fit = std::min(east->GIS->width() / whole.Width(), east->GIS->height() / whole.Height());
  EXPECT_NEAR(east->GIS->Zoom(), fit, fit * 1e-6);

  // States, borders and names reach out to both sides, not one plain colour with the map
  // shrunk to a dot in the middle.
  const QImage picture = Grab(*east->GIS).toImage();
  const int third = picture.width() / 3;
  for (const int left : {0, picture.width() - third}) {
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
      for (int x = left; x < left + third; x += 2) colours.insert(picture.pixel(x, y));
    EXPECT_GE(colours.size(), 3u) << "at " << left;
  }

  // Once the map is zoomed, later sizes of its window keep the user's view.
  ASSERT_TRUE(east->bActive());
  Command("PanZoomIn")->trigger();
  const double zoomed = east->GIS->Zoom();
  ASSERT_GT(zoomed, fit * 1.1);
  form.resize(1000, 800);
  QApplication::processEvents();
  ASSERT_LT(east->GIS->height(), picture.height());
  EXPECT_EQ(east->GIS->Zoom(), zoomed);
}
