// One map with an overlay of each kind built the way the map window builds them, saved for a
// person to look at, with a few pixel checks of the parts that matter most.
#include <gtest/gtest.h>

#include <cmath>

#include "Color.h"
#include "SymbolList.h"
#include "TestSupport.h"
#include "Topology.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;
using MapKitTest::PixelNear;

namespace {

std::shared_ptr<VectorLayer> Overlay(Viewer& viewer, const std::string& name) {
  auto layer = std::make_shared<VectorLayer>();
  layer->SetName(name);
  auto& l = layer->Params().Labels;
  l.Pattern = XbsClear;
  l.OutlineWidth = 0;
  l.FontColor = Rgb(255, 255, 255);
  viewer.Add(layer);
  return layer;
}

std::shared_ptr<Shape> PointAt(VectorLayer& layer, Point p) {
  auto s = layer.CreateShape(XgisShapeTypePoint);
  s->Lock(1);
  s->AddPart();
  s->AddPoint(p);
  s->Unlock();
  return s;
}

std::shared_ptr<Shape> Label(VectorLayer& layer, Point p, const std::string& text, int color, int position) {
  auto s = PointAt(layer, p);
  s->Params().Marker.Size = 0;
  s->Params().Labels.Value = text;
  s->Params().Labels.Color = color;
  s->Params().Labels.Position = position;
  return s;
}

TEST(OverlayShowcaseTest, OverlaysOverAMapStyle) {
  Viewer viewer;
  viewer.resize(1000, 700);
  viewer.Open(std::string(MAPKIT_DEMO_DATA) + "/Color Relief.ttkgp");
  viewer.SetVisibleExtent(Extent::Of(-103, 33, -93, 40));
  auto& symbols = SymbolList::Shared();

  // A convective outlook and a discussion: rings grown outward by a buffer, hatched.
  auto md = Overlay(viewer, "_MD1");
  md->Params().Transparency = 60;
  Shape ring(XgisShapeTypePolygon);
  for (auto p : {Point{-101, 37.2}, Point{-98.5, 38.6}, Point{-97.2, 37.0}, Point{-99.5, 35.8}}) ring.AddPoint(p);
  auto area = md->AddShape(*Topology::MakeBuffer(ring, 0.35, 9), false);
  area->Params().Area.Color = Rgb(255, 0, 0);
  area->Params().Area.Pattern = XbsFDiagonal;
  area->Params().Area.OutlineColor = Rgb(200, 0, 0);
  area->Params().Area.OutlineWidth = -2;
  area->Params().Labels.Value = "Tornado Watch MD\rValid 3:05 PM - 5:00 PM";
  area->Params().Labels.Color = Rgb(120, 0, 0);
  area->Params().Labels.Position = XgisLabelPositionMiddleCenter;
  area->Params().Labels.Alignment = XgisLabelAlignmentCenter;
  area->Params().Labels.Font.Bold = true;

  // Perimeter rings: two circles each, under-ring then ring, labels on their west points.
  auto sap = Overlay(viewer, "_SAP");
  sap->Params().Transparency = 90;
  sap->Params().Labels.Font = {"Arial", 9, true, false, false};
  Point home{-95.5, 36.2};
  struct {
    double r;
    int color, under, width, underWidth;
  } rings[] = {{1.0, Rgb(0, 255, 0), 0, 2, 4}, {0.75, Rgb(255, 255, 0), Rgb(200, 200, 0), 1, 2},
               {0.5, Rgb(255, 177, 0), Rgb(200, 140, 0), 1, 2}, {0.25, Rgb(255, 45, 0), Rgb(200, 35, 0), 1, 2}};
  for (const auto& r : rings) {
    Label(*sap, {home.X - r.r, home.Y}, std::to_string(static_cast<int>(std::lround(r.r * 69))) + " mi",
          Rgb(0, 150, 40), XgisLabelPositionMiddleCenter)
        ->Params()
        .Labels.Font.Size = 8;
    Shape centre(XgisShapeTypePolygon);
    centre.AddPoint(home);
    for (bool top : {false, true}) {
      auto circle = sap->AddShape(*Topology::MakeBuffer(centre, r.r, 9), false);
      circle->Params().Area.Pattern = XbsClear;
      circle->Params().Area.OutlineColor = top ? r.color : r.under;
      circle->Params().Area.OutlineWidth = -(top ? r.width : r.underWidth);
    }
  }
  auto cross = PointAt(*sap, home);
  cross->Params().Marker = {XgisMarkerStyleCross, -14, Rgb(0, 255, 64), 0, 1, XbsSolid, nullptr, 0};
  cross->Params().Labels.Value = "Home";
  cross->Params().Labels.Position = XgisLabelPositionDownCenter;
  cross->Params().Labels.Alignment = XgisLabelAlignmentCenter;

  // A storm report pair at one spot: the second moved off with a dashed leader.
  auto reports = Overlay(viewer, "_Report");
  reports->Params().Labels.Font.Size = 7;
  reports->Params().Labels.Position = XgisLabelPositionMiddleRight;
  auto hail = PointAt(*reports, {-100.2, 34.6});
  hail->Params().Marker.Symbol = symbols.Prepare("StormReports_Hail.wmf");
  hail->Params().Marker.Size = -20;
  hail->Params().Labels.Value = "4:40 PM\r1.75 in";
  hail->Params().Labels.Color = Rgb(0, 190, 0);
  auto tornado = PointAt(*reports, {-100.2 + 0.009 * 20, 34.6 + 0.011 * 20});
  tornado->Params().Marker.Symbol = symbols.Prepare("StormReports_Tornado.wmf");
  tornado->Params().Marker.Size = -20;
  tornado->Params().Labels.Value = "4:52 PM";
  tornado->Params().Labels.Color = Rgb(190, 0, 0);
  auto leader = reports->CreateShape(XgisShapeTypeArc);
  leader->AddPoint(tornado->PointOnShape());
  leader->AddPoint(hail->PointOnShape());
  leader->Params().Line = {XpsDash, -2, Rgb(190, 0, 0), 0, 0};

  // A station plot: shadowed sky cover and barb, temperature, dew point, pressure, weather.
  auto metar = Overlay(viewer, "_METAR");
  metar->Params().Labels.Font.Size = 7;
  Point st{-96.6, 38.9};
  const double zoom = viewer.Zoom(), s = 8;
  auto at = [&](double a, double b) { return Point{st.X + a / zoom, st.Y + b / zoom}; };
  for (const char* file : {"METAR_SKY_BKN.cgm", "METAR_BARB_25.cgm"}) {
    for (bool shadow : {true, false}) {
      auto sym = PointAt(*metar, shadow ? at(1, -1) : st);
      sym->Params().Marker.Symbol = symbols.Prepare(file);
      sym->Params().Marker.Size = -40;
      sym->Params().Marker.Color = shadow ? Rgb(64, 64, 64) : Rgb(255, 255, 255);
      if (std::string(file).find("BARB") != std::string::npos) sym->Params().Marker.SymbolRotate = (200 + 180) % 360 * M_PI / 180;
    }
  }
  Label(*metar, at(-s, 1.25 * s), "78", Rgb(220, 60, 0), XgisLabelPositionMiddleLeft);
  Label(*metar, at(-s, -1.25 * s), "64", Rgb(0, 140, 0), XgisLabelPositionMiddleLeft);
  Label(*metar, at(s, 1.25 * s), "1008 MB", Rgb(0, 0, 200), XgisLabelPositionMiddleRight);
  Label(*metar, at(s, -1.25 * s), "KTOP", Rgb(64, 64, 64), XgisLabelPositionMiddleRight);
  auto wx = PointAt(*metar, at(-1.5 * s, 0));
  wx->Params().Marker.Symbol = symbols.Prepare("METAR_WEATHER_THUNDER_RAIN.cgm");
  wx->Params().Marker.Size = -18;
  wx->Params().Marker.Color = Rgb(255, 255, 255);

  // Another user on the move: white halo under the symbol, turned to the course.
  auto pos = Overlay(viewer, "_PosTrack");
  for (bool halo : {true, false}) {
    auto m = PointAt(*pos, {-94.3, 38.2});
    m->Params().Marker.Symbol = symbols.Prepare("mobile.cgm");
    m->Params().Marker.Size = halo ? -25 : -20;
    m->Params().Marker.Color = halo ? Rgb(255, 255, 255) : Rgb(17, 109, 185);
    m->Params().Marker.SymbolRotate = M_PI / 2;
    if (!halo) {
      m->Params().Labels.Value = "N0CALL/Chaser 1";
      m->Params().Labels.Color = Rgb(17, 109, 185);
      m->Params().Labels.Position = XgisLabelPositionMiddleRight;
      m->Params().Labels.Font = {"Tahoma", 8, true, false, false};
    }
  }

  // A measured route with its lengths along the segments.
  auto measure = Overlay(viewer, "_Measure");
  measure->Params().Line = {XpsDash, -2, 0, Rgb(255, 255, 255), -1};
  measure->Params().Labels.Font = {"Comic Sans", 9, true, false, false};
  auto route = measure->CreateShape(XgisShapeTypeArc);
  route->AddPoint({-101.5, 39.5});
  route->AddPoint({-98.2, 39.9});
  route->Params().Labels.Value = "229 mi";
  route->Params().Labels.Alignment = XgisLabelAlignmentFollow;
  route->Params().Labels.Color = Rgb(90, 0, 160);

  // The own position: arrow over a clear ring.
  auto gps = Overlay(viewer, "_GPS");
  gps->Params().Transparency = 75;
  Point me{-97.4, 35.3};
  auto ringShape = PointAt(*gps, me);
  ringShape->Params().Marker = {XgisMarkerStyleCircle, -40, 0, Rgb(0, 255, 0), -2, XbsClear, nullptr, 0};
  auto arrow = PointAt(*gps, me);
  arrow->Params().Marker.Symbol = symbols.Prepare("gps.cgm");
  arrow->Params().Marker.Size = -22;
  arrow->Params().Marker.Color = Rgb(0, 255, 0);
  arrow->Params().Marker.SymbolRotate = 225 * M_PI / 180;

  QImage img = viewer.RenderImage();
  MapKitTest::SaveShot(img, "overlay_showcase");
  EXPECT_TRUE(viewer.ProjectErrors().empty());
  // The outer perimeter ring crosses due east of its centre in green.
  EXPECT_GT(MapKitTest::CountNear(img, viewer.MapToScreen({home.X + 1.0, home.Y}), 2, QColor(0, 255, 0), 80), 0);
  // The clear ring leaves the ground inside it as the style drew it.
  EXPECT_TRUE(PixelNear(img, viewer.MapToScreen({home.X + 0.62, home.Y + 0.1}), QColor(214, 196, 150), 30));
  // The hatched discussion: red lines at 60 % over the ground, and the ground between them.
  int red = MapKitTest::CountNear(img, viewer.MapToScreen({-99.3, 36.7}), 10, QColor(239, 78, 60), 40);
  EXPECT_GT(red, 10);
  EXPECT_LT(red, 21 * 21);
}

}  // namespace
