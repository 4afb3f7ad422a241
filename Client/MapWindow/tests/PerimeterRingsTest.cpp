// The alert perimeters on the map: rings, labels and centre crosses, the layer switch, and a
// perimeter made from the context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScreen>

#include <filesystem>

#include "MapWindowHarness.h"
#include "Convert.h"
#include "SAPManager.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"
#include "RegularFile.h"
#include "AtomicFile.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRClient::Testing {
namespace {

std::shared_ptr<NBRSAP::Perimeter> MakePerimeter(double latitude, double longitude, std::int16_t range,
                                                 const std::string& label, bool active = true) {
  auto p = std::make_shared<NBRSAP::Perimeter>();
  p->Latitude = latitude;
  p->Longitude = longitude;
  p->Range = range;
  p->Label = label;
  p->IsActive = active;
  return p;
}

class PerimeterRingsTest : public ::testing::Test {
 protected:
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {500, 500});
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    w.ActivateForm();
    return w;
  }
  void Add(const std::shared_ptr<NBRSAP::Perimeter>& p) { h.SAP().PerimeterCollection()->Add(p); }
  std::shared_ptr<MapKit::VectorLayer> Layer(DocumentForm& w) { return w.GIS->GetVector("_SAP"); }
  // The label texts of the ring labels, in drawing order.
  static std::vector<std::string> RingLabels(const MapKit::VectorLayer& layer) {
    std::vector<std::string> labels;
    for (const auto& shape : layer.Shapes())
      if (shape->ShapeType() == MapKit::XgisShapeTypePoint && shape->EffectiveParams().Marker.Size == 0)
        labels.push_back(shape->EffectiveParams().Labels.Value);
    return labels;
  }

  MapWindowHarness h;
};

// The perimeter editor's answer: the perimeter named and switched on.
std::function<bool(const std::shared_ptr<NBRSAP::Perimeter>&)> NamedAndActive(const std::string& label) {
  return [label](const std::shared_ptr<NBRSAP::Perimeter>& p) {
    p->Label = label;
    p->IsActive = true;
    return true;
  };
}

TEST_F(PerimeterRingsTest, RingLabelsShowTheirRadiusInWholeMiles) {
  struct Case {
    std::int16_t range;
    std::vector<std::string> labels;
  } cases[] = {
      {75, {"75 mi", "56 mi", "37 mi", "19 mi"}},  // 37.5 shows as 37
      {50, {"50 mi", "37 mi", "25 mi", "12 mi"}},  // 37.5 and 12.5 show the lower number
      {0, {"10 mi", "7 mi", "5 mi", "2 mi"}},      // no range: 10 miles
      {-20, {"10 mi", "7 mi", "5 mi", "2 mi"}},
  };
  DocumentForm& w = Window();
  for (const Case& c : cases) {
    h.SAP().PerimeterCollection()->Clear();
    Add(MakePerimeter(35, -95, c.range, "Home"));
    w.LoadPerimeterLayers();
    const auto layer = Layer(w);
    ASSERT_TRUE(layer);
    EXPECT_EQ(RingLabels(*layer), c.labels) << c.range;
    // label, under-ring and ring four times, then the cross
    ASSERT_EQ(layer->ShapeCount(), 13);
    const auto& cross = layer->Shapes().back();
    EXPECT_EQ(cross->EffectiveParams().Marker.Style, MapKit::XgisMarkerStyleCross);
    EXPECT_EQ(cross->EffectiveParams().Labels.Value, "Home");
    EXPECT_EQ(cross->GetPoint(0, 0).X, -95);
    EXPECT_EQ(cross->GetPoint(0, 0).Y, 35);
  }
}

TEST_F(PerimeterRingsTest, RingsAreGreatCirclesOfTheRangeAndLabelsSitOnTheirWestPoints) {
  DocumentForm& w = Window();
  Add(MakePerimeter(45, -95, 75, "North"));
  w.LoadPerimeterLayers();
  const auto& shapes = Layer(w)->Shapes();
  const double shares[] = {1, 0.75, 0.5, 0.25};
  for (int ring = 0; ring < 4; ++ring) {
    const auto& label = shapes[ring * 3];
    const auto& under = shapes[ring * 3 + 1];
    const auto& top = shapes[ring * 3 + 2];
    ASSERT_EQ(top->ShapeType(), MapKit::XgisShapeTypePolygon);
    EXPECT_EQ(top->Parts(), under->Parts());
    const double miles = 75 * shares[ring];
    const MapKit::Extent e = top->Extent();
    // East and north points lie `miles` away on the ground; east-west the ring is wider in
    // degrees, by 1 / cos(45°).
    EXPECT_NEAR(Util::GetRange(45, -95, 45, e.XMax), miles, 0.02 * miles) << ring;
    EXPECT_NEAR(Util::GetRange(45, -95, e.YMax, -95), miles, 1e-6 * miles) << ring;
    EXPECT_NEAR((e.XMax + 95) / (e.YMax - 45), 1.414, 0.02) << ring;
    const MapKit::Point west = label->GetPoint(0, 0);
    EXPECT_NEAR(west.X, e.XMin, 1e-3) << ring;
    EXPECT_NEAR(Util::GetRange(45, -95, west.Y, west.X), miles, 1e-6 * miles) << ring;
  }
  // Colours and widths of the outer ring and its black under-ring.
  EXPECT_EQ(shapes[1]->EffectiveParams().Area.OutlineColor, 0);
  EXPECT_EQ(shapes[1]->EffectiveParams().Area.OutlineWidth, -4);
  EXPECT_EQ(shapes[2]->EffectiveParams().Area.OutlineColor, 65280);
  EXPECT_EQ(shapes[2]->EffectiveParams().Area.OutlineWidth, -2);
  EXPECT_EQ(shapes[2]->EffectiveParams().Area.Pattern, MapKit::XbsClear);
  EXPECT_EQ(shapes[4]->EffectiveParams().Area.OutlineColor, Util::DarkenColor(65535, 0.15));
  EXPECT_EQ(shapes[5]->EffectiveParams().Area.OutlineWidth, -1);
}

TEST_F(PerimeterRingsTest, OnlyActivePerimetersAreDrawnAndTheLayerSwitchHolds) {
  struct Case {
    const char* stored;  // LayerSettings\_SAP, nullptr for none
    bool active;
  } cases[] = {{nullptr, true}, {"False", false}, {"True", true}, {"False", false}, {"sometimes", true}};
  DocumentForm& w = Window();
  Add(MakePerimeter(35, -95, 40, "Off", false));
  Add(MakePerimeter(36, -96, 40, "On"));
  for (const Case& c : cases) {
    if (c.stored) h.Settings().Set("Nimbrel 2.5", "LayerSettings", "_SAP", c.stored);
    w.LoadPerimeterLayers();
    const auto layer = Layer(w);
    EXPECT_EQ(layer->ShapeCount(), 13) << "only the active perimeter";
    EXPECT_EQ(layer->Shapes().back()->EffectiveParams().Labels.Value, "On");
    EXPECT_EQ(layer->Active(), c.active);
    EXPECT_EQ(layer->Params().Transparency, 90);
    EXPECT_EQ(layer->Params().Labels.Position, MapKit::XgisLabelPositionDownCenter);
  }
  EXPECT_EQ(h.ConsoleText().find("LoadPerimeterLayers"), std::string::npos) << h.ConsoleText();
  // None active: an empty layer that still follows its switch.
  h.SAP().PerimeterCollection()->Item(2)->IsActive = false;
  w.LoadPerimeterLayers();
  EXPECT_EQ(Layer(w)->ShapeCount(), 0);
  EXPECT_TRUE(Layer(w)->Active());
}

TEST_F(PerimeterRingsTest, APerimeterMadeOnTheMapIsAddedOnlyWhenTheEditorSaysOK) {
  DocumentForm& w = Window();
  const std::filesystem::path file = h.Config().PerimeterConfig->Filepath;
  std::shared_ptr<NBRSAP::Perimeter> edited;
  bool answer = false;
  w.host().EditPerimeter = [&](const std::shared_ptr<NBRSAP::Perimeter>& p) {
    edited = p;
    EXPECT_EQ(p->Range, 75);
    EXPECT_FALSE(p->IsActive);
    EXPECT_EQ(p->Label, "");
    if (answer) {
      p->Label = "Storm Chase";
      p->IsActive = true;
    }
    return answer;
  };
  const QPoint menu = w.GIS->MapToScreen({-95, 35});
  w.mMenuPointX = menu.x();
  w.mMenuPointY = menu.y();

  h.Tool("GISCreateSAP")->trigger();
  ASSERT_TRUE(edited);
  EXPECT_NEAR(edited->Latitude, 35, 0.05);
  EXPECT_NEAR(edited->Longitude, -95, 0.05);
  EXPECT_EQ(h.SAP().PerimeterCollection()->Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Layer(w)->ShapeCount(), 0);
  const std::string creating = "Creating Storm Alert Perimeter at (" + Platform::FromDouble(edited->Latitude) + ", " +
                               Platform::FromDouble(edited->Longitude) + ")...";
  EXPECT_NE(h.ConsoleText().find(creating), std::string::npos) << h.ConsoleText();
  EXPECT_NE(h.ConsoleText().find("Perimeter cancelled."), std::string::npos) << h.ConsoleText();

  answer = true;
  h.Tool("GISCreateSAP")->trigger();
  ASSERT_EQ(h.SAP().PerimeterCollection()->Count(), 1);
  EXPECT_EQ(h.SAP().PerimeterCollection()->Item(1)->Label, "Storm Chase");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(Layer(w)->ShapeCount(), 13);
  EXPECT_NE(h.ConsoleText().find("Perimeter created."), std::string::npos);

  // Another window's click does nothing there.
  w.SetActive(false);
  edited.reset();
  h.Tool("GISCreateSAP")->trigger();
  EXPECT_FALSE(edited);
}

// After a perimeter file that did not load whole, a perimeter made on the map warns, as the
// perimeter list does, that a save writes the file without the perimeters that did not load,
// and names the copy that keeps them; answered No, nothing is written and the perimeter stays
// for the session.
TEST_F(PerimeterRingsTest, APerimeterMadeOnTheMapAfterAFileReadInPartIsSavedOnlyOnTheUsersWord) {
  const std::filesystem::path file = h.Config().PerimeterConfig->Filepath;
  {
    NBRSAP::SAPManager writer;
    writer.PerimeterCollection(std::make_shared<NBRSAP::PerimeterCollection>());
    writer.PerimeterCollection()->Add(MakePerimeter(35.25, -97, 50, "Home"));
    writer.PerimeterCollection()->Add(MakePerimeter(36.5, -96, 50, "Cabin"));
    ASSERT_TRUE(writer.Save(file.string()));
  }
  std::string cut = Platform::ReadRegularFile(file);
  const std::string offTheGlobe = "<latitude>36.5</latitude>";
  ASSERT_NE(cut.find(offTheGlobe), std::string::npos) << cut;
  cut.replace(cut.find(offTheGlobe), offTheGlobe.size(), "<latitude>95</latitude>");
  ASSERT_TRUE(Platform::WriteFileAtomically(file, cut));
  EXPECT_THROW(h.SAP().Load(file.string()), Platform::Error);
  ASSERT_TRUE(h.SAP().LoadedInPart());
  const std::filesystem::path copy = file.string() + ".bad";
  ASSERT_EQ(h.SAP().KeptAside(), copy);

  DocumentForm& w = Window();
  TestPrompt prompt;
  w.host().Prompt = &prompt;
  w.host().EditPerimeter = NamedAndActive("Storm Chase");
  const QPoint menu = w.GIS->MapToScreen({-95, 35});
  w.mMenuPointX = menu.x();
  w.mMenuPointY = menu.y();
  const std::string question = "Some perimeters of the perimeter file could not be read and are not in use. They are "
                               "kept in the copy of the file as it was, " +
                               copy.string() + "; saving the perimeter made here writes the file without them. "
                               "Save the perimeter file now?";

  prompt.yesNoAnswers = {false};
  h.Tool("GISCreateSAP")->trigger();
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].toStdString(), question);
  EXPECT_EQ(Platform::ReadRegularFile(file), cut);
  EXPECT_EQ(h.SAP().PerimeterCollection()->Count(), 2);  // Home and the one made here
  EXPECT_GT(Layer(w)->ShapeCount(), 0);
  EXPECT_NE(h.ConsoleText().find("Perimeter created for this session; the perimeter file was not saved."),
            std::string::npos)
      << h.ConsoleText();

  prompt.yesNoAnswers = {true};
  h.Tool("GISCreateSAP")->trigger();
  ASSERT_EQ(prompt.questions.size(), 2u);
  EXPECT_EQ(prompt.questions[1].toStdString(), question);
  const std::string saved = Platform::ReadRegularFile(file);
  EXPECT_NE(saved.find("Storm Chase"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Cabin"), std::string::npos) << saved;
  EXPECT_EQ(Platform::ReadRegularFile(copy), cut);

  // The file written, nothing is left out any more: the next one is saved unasked.
  w.host().EditPerimeter = NamedAndActive("Second Chase");
  h.Tool("GISCreateSAP")->trigger();
  EXPECT_EQ(prompt.questions.size(), 2u);
  EXPECT_NE(Platform::ReadRegularFile(file).find("Second Chase"), std::string::npos);
}

// How many pixels of the ring green near the map point the screen shows: what the window last
// painted, not a fresh drawing.
int GreenOnScreen(DocumentForm& w, const MapKit::Point& point) {
  QApplication::processEvents();
  MapWindowHarness::WaitForMaps(w);
  QApplication::processEvents();
  const QImage screen = w.screen()->grabWindow(w.winId()).toImage();
  const QPoint at = w.GIS->mapTo(&w, w.GIS->MapToScreen(point));
  int green = 0;
  for (int y = at.y() - 4; y <= at.y() + 4; ++y)
    for (int x = at.x() - 4; x <= at.x() + 4; ++x) {
      const QColor c = screen.pixelColor(x, y);
      if (c.green() > 180 && c.red() < 90 && c.blue() < 90) ++green;
    }
  return green;
}

TEST_F(PerimeterRingsTest, ACreatedOrSwitchedOffPerimeterShowsOnScreenAtOnce) {
  DocumentForm& w = Window();
  w.show();
  QApplication::processEvents();
  w.host().EditPerimeter = NamedAndActive("Norman");
  const QPoint menu = w.GIS->MapToScreen({-95, 35});
  w.mMenuPointX = menu.x();
  w.mMenuPointY = menu.y();
  // The north point of the outer ring (75 miles) lies on one meridian with the centre.
  const MapKit::Point onRing{-95, 35 + Util::MilesToDegrees(75)};
  EXPECT_EQ(GreenOnScreen(w, onRing), 0);

  h.Tool("GISCreateSAP")->trigger();
  ASSERT_EQ(h.SAP().PerimeterCollection()->Count(), 1);
  EXPECT_GT(GreenOnScreen(w, onRing), 0);
  MapWindowHarness::Save(w, "PerimeterCreated");

  // Switched off in the perimeter list: the main window asks every map to redraw them.
  h.SAP().PerimeterCollection()->Item(1)->IsActive = false;
  w.RefreshPerimeter();
  EXPECT_EQ(GreenOnScreen(w, onRing), 0);
}

TEST_F(PerimeterRingsTest, AFailingSaveIsReportedAndTheRingsDoNotFollow) {
  DocumentForm& w = Window();
  h.Config().PerimeterConfig->Filepath = (h.Folder() / "missing" / "folder" / "perimeters.xml").string();
  w.host().EditPerimeter = [](const std::shared_ptr<NBRSAP::Perimeter>& p) {
    p->IsActive = true;
    return true;
  };
  h.Tool("GISCreateSAP")->trigger();
  EXPECT_EQ(h.SAP().PerimeterCollection()->Count(), 1);  // added before the save failed
  EXPECT_EQ(Layer(w)->ShapeCount(), 0);
  EXPECT_NE(h.ConsoleText().find("DocumentForm:GISCreateSAP"), std::string::npos) << h.ConsoleText();
  EXPECT_EQ(h.ConsoleText().find("Perimeter created."), std::string::npos);
}

}  // namespace
}  // namespace NBRClient::Testing
