// Finding the shape under a map point: on one layer and over the viewer's layers.
#include <gtest/gtest.h>

#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

std::shared_ptr<VectorLayer> MakeLayer(const std::string& name) {
  auto layer = std::make_shared<VectorLayer>();
  layer->SetName(name);
  layer->AddField("Name", XgisFieldTypeString, 35, 0);
  return layer;
}

std::shared_ptr<Shape> AddPoint(VectorLayer& layer, Point p, const std::string& name) {
  auto s = layer.CreateShape(XgisShapeTypePoint);
  s->Lock(1);
  s->AddPart();
  s->AddPoint(p);
  s->Unlock();
  s->SetField("Name", name);
  return s;
}

std::shared_ptr<Shape> AddPolyline(VectorLayer& layer, int type, std::vector<Point> pts, const std::string& name) {
  auto s = layer.CreateShape(type);
  s->Lock(1);
  for (auto p : pts) s->AddPoint(p);
  s->Unlock();
  s->SetField("Name", name);
  return s;
}

struct LocateCase {
  Point at;
  double precision;
  std::string found;  // "" for none
};

class LayerLocateTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LayerLocateTest, NearestShapeWithinPrecision) {
  auto layer = MakeLayer("L");
  AddPoint(*layer, {0, 0}, "origin");
  AddPoint(*layer, {1, 0}, "east");
  AddPolyline(*layer, XgisShapeTypeArc, {{0, 5}, {10, 5}}, "line");
  AddPolyline(*layer, XgisShapeTypePolygon, {{20, 20}, {30, 20}, {30, 30}, {20, 30}}, "square");
  const auto& c = GetParam();
  auto s = layer->Locate(c.at, c.precision);
  EXPECT_EQ(s ? s->GetField("Name") : "", c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerLocateTest,
                         ::testing::Values(LocateCase{{0.4, 0}, 1, "origin"}, LocateCase{{0.6, 0}, 1, "east"},
                                           LocateCase{{0, -3}, 3, "origin"},      // the precision is inclusive
                                           LocateCase{{0, -3.01}, 3, ""},         // just beyond it
                                           LocateCase{{5, 5.5}, 1, "line"},       // distance to the segment
                                           LocateCase{{25, 25}, 0, "square"},     // inside a polygon
                                           LocateCase{{31, 25}, 0.5, ""},         // outside, beyond reach
                                           LocateCase{{31, 25}, 1, "square"}));   // outside, within reach

TEST(LayerLocateTest, LaterShapeWinsATieAndMovedShapesAreFoundWhereTheyAre) {
  auto layer = MakeLayer("L");
  AddPoint(*layer, {0, 0}, "first");
  auto second = AddPoint(*layer, {0, 0}, "second");
  EXPECT_EQ(layer->Locate({0, 0}, 1)->GetField("Name"), "second");
  second->SetPosition({50, 50});
  EXPECT_EQ(layer->Locate({0, 0}, 1)->GetField("Name"), "first");
  EXPECT_EQ(layer->Locate({50, 50}, 1)->GetField("Name"), "second");
  second->Delete();
  EXPECT_EQ(layer->Locate({50, 50}, 1), nullptr);
  layer->RevertAll();
  EXPECT_EQ(layer->Locate({0, 0}, 1), nullptr);
}

TEST(LayerLocateTest, ThinningAsShapesArriveFindsEachEarlierShape) {
  // Add a shape only where none lies within 1 unit: the pattern of the crowded overlays,
  // which locate in the layer they are filling.
  auto layer = MakeLayer("L");
  int added = 0;
  for (int i = 0; i < 2000; ++i) {
    Point p{(i * 37 % 200) / 4.0, (i * 91 % 170) / 4.0};
    if (layer->Locate(p, 1.0)) continue;
    AddPoint(*layer, p, std::to_string(i));
    ++added;
  }
  // No two kept shapes closer than the spacing.
  for (const auto& s : layer->Shapes()) {
    auto other = layer->Locate(s->PointOnShape(), 0.999);
    ASSERT_EQ(other, s);
  }
  EXPECT_GT(added, 100);
}

TEST(ViewerLocateTest, TopmostShownLayerFirst) {
  Viewer viewer;
  auto areas = MakeLayer("_Watch1");
  AddPolyline(*areas, XgisShapeTypePolygon, {{-100, 30}, {-90, 30}, {-90, 40}, {-100, 40}}, "watch");
  auto reports = MakeLayer("_Report");
  AddPoint(*reports, {-95, 35}, "report");
  auto hidden = MakeLayer("_PosTrack");
  AddPoint(*hidden, {-95, 35}, "position");
  hidden->SetActive(false);
  viewer.Add(areas);
  viewer.Add(reports);
  viewer.Add(hidden);
  struct {
    Point at;
    double precision;
    std::string found;
  } cases[] = {{{-95, 35}, 0.5, "report"},     // the hidden layer on top is skipped
               {{-93, 35}, 0.5, "watch"},      // no report near: the area beneath
               {{-95.3, 35}, 0.5, "report"},   // the report wins though the area is nearer (inside)
               {{-80, 35}, 0.5, ""}};
  for (const auto& c : cases) {
    auto s = viewer.Locate(c.at, c.precision);
    EXPECT_EQ(s ? s->GetField("Name") : "", c.found) << c.at.X;
  }
  // Zoom limits hide a layer too.
  reports->Params().MinZoom = 1e6;
  EXPECT_EQ(viewer.Locate({-95, 35}, 0.5)->GetField("Name"), "watch");
}

}  // namespace
