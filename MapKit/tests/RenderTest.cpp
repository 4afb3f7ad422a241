// Drawing checked by pixels at the screen positions of known map points.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "Color.h"
#include "GeoJsonFixture.h"
#include "ImageLayer.h"
#include "Renderer.h"
#include "Symbol.h"
#include "TestSupport.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;
using MapKitTest::CountNear;
using MapKitTest::PixelNear;

namespace {

// Builds small maps in code, renders them to pictures and compares pixels around known map points
// with expected colours. The fixture gives each test a fresh white view with a simple scale, so a
// map position turns into a pixel position that can be worked out by hand. A test adds layers and
// shapes, sets their drawing parameters, draws, then samples well inside and well outside each
// expected edge. Several tests change a parameter and draw again, so they also check that the next
// drawing picks the change up. The last test builds its own larger view and stacks several kinds
// of layer in it.
const QColor kWhite(255, 255, 255), kBlack(0, 0, 0), kRed(255, 0, 0), kBlue(0, 0, 255), kYellow(255, 255, 0),
    kGreen(0, 255, 0);

// A bar from the centre to the northern edge, so that its rotation shows.
class NorthBar : public Symbol {
 public:
  void Draw(QPainter& p, double size, const QColor& color) const override {
    // Painter y grows downward, so the bar lies above the origin. At size 40 it covers x -5 to 5
    // and y -20 to 0, leaving the other three sides empty to tell directions apart.
    p.fillRect(QRectF(-size / 8, -size / 2, size / 4, size / 2), color);
  }
  std::string Name() const override { return "northbar"; }
};

class RenderTest : public ::testing::Test {
 protected:
  // The widget is square like the extent, so one scale fits both axes. 400 pixels over 20 degrees
  // puts (-95, 35) at pixel (200, 200) and (-100, 40) at (100, 100); the sample offsets in the
  // tests rest on these numbers.
  void SetUp() override {
    viewer.resize(400, 400);
    viewer.SetVisibleExtent(Extent::Of(-105, 25, -85, 45));  // 20 pixels per degree
  }
  // The layer joins the viewer while still empty and the test fills it through the returned
  // pointer, which refers to the same object. The order of calls is the stacking order: a later
  // layer paints over an earlier one.
  std::shared_ptr<VectorLayer> Layer(const std::string& name) {
    auto layer = std::make_shared<VectorLayer>();
    layer->SetName(name);
    viewer.Add(layer);
    return layer;
  }
  // Adds the four corners anticlockwise from the south-west without repeating the first one, so
  // closing the ring is left to the polygon. The points are added between Lock and Unlock, after
  // the part that takes them is begun.
  static std::shared_ptr<Shape> Square(VectorLayer& layer, double x0, double y0, double x1, double y1) {
    auto s = layer.CreateShape(XgisShapeTypePolygon);
    s->Lock(1);
    s->AddPart();
    for (auto p : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}) s->AddPoint(p);
    s->Unlock();
    return s;
  }
  static std::shared_ptr<Shape> PointShape(VectorLayer& layer, Point p) {
    auto s = layer.CreateShape(XgisShapeTypePoint);
    s->AddPoint(p);
    return s;
  }
  // Uses the view as it is at the moment of the call, so a position taken before a zoom or a move
  // must not be reused after it.
  QPoint At(Point p) { return viewer.MapToScreen(p); }
  // Saves the picture before the caller checks it, so it is there to look at when a check fails.
  QImage Draw(const std::string& shot) {
    QImage image = viewer.RenderImage();
    MapKitTest::SaveShot(image, shot);
    return image;
  }
  Viewer viewer;
};

TEST_F(RenderTest, FilledPolygonCoversItsInsideOnly) {
  auto layer = Layer("areas");
  auto s = Square(*layer, -100, 30, -90, 40);
  s->Params().Area.Color = Rgb(255, 0, 0);
  s->Params().Area.Pattern = XbsSolid;
  auto img = Draw("filled_polygon");
  EXPECT_TRUE(PixelNear(img, At({-95, 35}), kRed));
  // Ten pixels in from both the western and the northern edge, so a fill that stops short of the
  // corner is noticed.
  EXPECT_TRUE(PixelNear(img, At({-99.5, 39.5}), kRed));
  // The two outside samples lie 20 pixels beyond the western and northern edges, far enough that
  // the outline, left at its default width here, does not matter.
  EXPECT_TRUE(PixelNear(img, At({-101, 35}), kWhite));
  EXPECT_TRUE(PixelNear(img, At({-95, 41}), kWhite));
}

TEST_F(RenderTest, HatchedPolygonLetsTheGroundShowThrough) {
  auto layer = Layer("areas");
  auto s = Square(*layer, -100, 30, -90, 40);
  s->Params().Area.Color = Rgb(0, 0, 255);
  s->Params().Area.Pattern = XbsFDiagonal;
  s->Params().Area.OutlineWidth = 0;
  auto img = Draw("hatched_polygon");
  // Counts over a block because a single pixel may fall on a hatch line or between two. The wide
  // tolerance for blue also takes in pixels blended at the edges of the lines.
  int blue = CountNear(img, At({-95, 35}), 20, kBlue, 90);
  int white = CountNear(img, At({-95, 35}), 20, kWhite, 30);
  // A reach of 20 pixels each way gives a block of 41 by 41, or 1681 pixels: more than 168 must be
  // blue and more than 560 white.
  int all = 41 * 41;
  EXPECT_GT(blue, all / 10);
  EXPECT_GT(white, all / 3);
  // This block ends 30 pixels west of the polygon, so blue found here would be hatching that
  // spilled over the edge.
  EXPECT_EQ(CountNear(img, At({-102, 35}), 10, kBlue, 90), 0);
}

TEST_F(RenderTest, CasingUnderAnAreaEdgesItsOutline) {
  auto layer = Layer("_Warning1");
  auto casing = Square(*layer, -100, 30, -90, 40);
  casing->Params().Area.Pattern = XbsClear;
  casing->Params().Area.OutlineColor = 0;
  casing->Params().Area.OutlineWidth = -(4 + 2) * 2;  // 12 pixels: 6 each side of the edge
  // Has the same corners as the casing and is created after it, because shapes of one layer paint
  // in that order. The other way round, the 12 pixel black outline would hide the 4 pixel red one.
  auto area = Square(*layer, -100, 30, -90, 40);
  area->Params().Area.Pattern = XbsClear;
  area->Params().Area.OutlineColor = Rgb(255, 0, 0);
  area->Params().Area.OutlineWidth = -4;
  auto img = Draw("casing_under_area");
  // The edge is at x 100, so red covers about 98 to 102 and black shows from 94 to 98 and from 102
  // to 106. The samples at 96 and 104 hit the middle of each black band, and 91 is clear of both
  // outlines.
  QPoint edge = At({-100, 35});
  EXPECT_TRUE(PixelNear(img, edge, kRed));
  EXPECT_TRUE(PixelNear(img, edge + QPoint(-4, 0), kBlack));
  EXPECT_TRUE(PixelNear(img, edge + QPoint(4, 0), kBlack));
  EXPECT_TRUE(PixelNear(img, edge + QPoint(-9, 0), kWhite));
  EXPECT_TRUE(PixelNear(img, At({-95, 35}), kWhite));  // clear inside
}

TEST_F(RenderTest, MarkerSymbolTurnsClockwiseByItsRotation) {
  auto layer = Layer("_GPS");
  auto s = PointShape(*layer, {-95, 35});
  s->Params().Marker.Symbol = std::make_shared<NorthBar>();
  // A negative size is in pixels, so the bar is 20 pixels long and 10 wide whatever the zoom.
  s->Params().Marker.Size = -40;
  s->Params().Marker.Color = Rgb(0, 255, 0);
  QPoint c = At({-95, 35});
  auto north = Draw("marker_north");
  EXPECT_TRUE(PixelNear(north, c + QPoint(0, -15), kGreen));
  EXPECT_TRUE(PixelNear(north, c + QPoint(15, 0), kWhite));
  // The rotation is in radians. A quarter turn clockwise takes the point (0, -15) to (15, 0); a
  // turn the other way would take it to (-15, 0), which is checked to be white.
  s->Params().Marker.SymbolRotate = M_PI / 2;  // course 90: east
  auto east = Draw("marker_east");
  EXPECT_TRUE(PixelNear(east, c + QPoint(15, 0), kGreen));
  EXPECT_TRUE(PixelNear(east, c + QPoint(0, -15), kWhite));
  EXPECT_TRUE(PixelNear(east, c + QPoint(-15, 0), kWhite));
  EXPECT_TRUE(PixelNear(east, c + QPoint(25, 0), kWhite));  // 40 pixels across, 20 each side
}

TEST_F(RenderTest, NegativeMarkerSizeIsPixelsAtEveryZoom) {
  auto layer = Layer("pts");
  auto s = PointShape(*layer, {-95, 35});
  s->Params().Marker.Style = XgisMarkerStyleCircle;
  s->Params().Marker.Size = -20;
  s->Params().Marker.Color = Rgb(255, 0, 0);
  // The circle's radius must lie between 7 and 13 pixels at both zooms. A radius that grew with
  // the map would change sixteenfold from zoom 5 to 80 and could not pass twice.
  for (double zoom : {5.0, 80.0}) {
    viewer.SetZoom(zoom);
    // Centres the view on the point again after the zoom, so the marker and its samples are well
    // inside the picture.
    viewer.SetCenter({-95, 35});
    auto img = viewer.RenderImage();
    QPoint c = At({-95, 35});
    EXPECT_TRUE(PixelNear(img, c + QPoint(7, 0), kRed)) << zoom;
    EXPECT_TRUE(PixelNear(img, c + QPoint(13, 0), kWhite)) << zoom;
  }
  s->Params().Marker.Size = 0;  // no marker at all: labels only
  EXPECT_TRUE(PixelNear(viewer.RenderImage(), At({-95, 35}), kWhite));
}

TEST_F(RenderTest, LabelSitsAtItsPositionAndIsDrawnOverLaterLayers) {
  auto points = Layer("_Report");
  auto s = PointShape(*points, {-95, 35});
  // The marker reaches about 5 pixels from the point, short of the label sample blocks, which
  // start 8 or more pixels away.
  s->Params().Marker.Size = -10;
  // Must be a reference: the position is changed through it further down, and a copy would leave
  // the shape's label where it was.
  auto& labels = s->Params().Labels;
  // The carriage return splits the text into two lines, which makes the label taller and gives the
  // sample blocks more to hit.
  labels.Value = "WWW\rWWW";
  labels.Pattern = XbsSolid;
  labels.Color = Rgb(255, 255, 0);
  labels.FontColor = 0;
  labels.Font.Size = 12;
  labels.Position = XgisLabelPositionUpRight;
  // An opaque area over the point, from a layer above it.
  auto cover = Layer("cover");
  // Covers pixels 100 to 300 both ways, so every sample block lies on green. Yellow can then show
  // only if labels are painted after the areas of all layers, not along with their own layer.
  auto area = Square(*cover, -100, 30, -90, 40);
  area->Params().Area.Color = Rgb(0, 255, 0);
  auto img = Draw("label_up_right");
  QPoint c = At({-95, 35});
  // The block is 17 pixels square, centred 20 right of the point and 20 above it. More than 20 of
  // its 289 pixels must have the label's background colour.
  int yellowUpRight = CountNear(img, c + QPoint(20, -20), 8, kYellow, 40);
  // A larger block and a looser tolerance than for the background, since thin letter strokes are
  // blended with the yellow around them.
  int blackUpRight = CountNear(img, c + QPoint(20, -20), 12, kBlack, 60);
  EXPECT_GT(yellowUpRight, 20);
  EXPECT_GT(blackUpRight, 5);
  EXPECT_EQ(CountNear(img, c + QPoint(-20, 20), 8, kYellow, 40), 0);
  EXPECT_TRUE(PixelNear(img, c + QPoint(-20, 20), kGreen));
  // Down left puts it on the other side.
  labels.Position = XgisLabelPositionDownLeft;
  auto img2 = Draw("label_down_left");
  EXPECT_GT(CountNear(img2, c + QPoint(-20, 20), 8, kYellow, 40), 20);
  EXPECT_EQ(CountNear(img2, c + QPoint(20, -20), 8, kYellow, 40), 0);
}

TEST_F(RenderTest, LabelFromAFieldOfTheLayer) {
  auto layer = Layer("My Locations");
  layer->AddField("Name", XgisFieldTypeString, 35, 0);
  // Label settings made on the layer apply to its shapes that set none of their own, so each shape
  // needs only a field value.
  layer->Params().Labels.Field = "Name";
  layer->Params().Labels.Pattern = XbsSolid;
  layer->Params().Labels.Color = Rgb(0, 0, 255);
  layer->Params().Labels.Position = XgisLabelPositionMiddleCenter;
  // Without markers, whatever blue appears at a point comes from its label.
  layer->Params().Marker.Size = 0;
  auto named = PointShape(*layer, {-95, 35});
  named->SetField("Name", "Home");
  PointShape(*layer, {-95, 30});  // no name: no label
  auto img = Draw("label_field");
  EXPECT_GT(CountNear(img, At({-95, 35}), 5, kBlue, 40), 10);
  EXPECT_EQ(CountNear(img, At({-95, 30}), 5, kBlue, 40), 0);
}

TEST_F(RenderTest, ImageTransparentZoneShowsWhatLiesBeneath) {
  auto ground = Layer("ground");
  auto s = Square(*ground, -105, 25, -85, 45);
  s->Params().Area.Color = Rgb(0, 0, 255);
  QImage picture(100, 100, QImage::Format_RGB32);
  picture.fill(QColor(250, 250, 250));  // near-white right half, inside the zone
  // The painter is a temporary that ends with this statement, so it has let go of the picture
  // before the layer receives it. The red half covers longitudes -100 to -95 once the picture is
  // stretched over its extent.
  QPainter(&picture).fillRect(0, 0, 50, 100, Qt::red);
  auto image = std::make_shared<ImageLayer>();
  image->SetName("Image1");
  image->SetPicture(picture);
  image->SetExtent(Extent::Of(-100, 30, -90, 40));
  // The zone is a pair of colours bounding a range. The near-white 250 is $FA, between $EE and
  // $FF, so those pixels drop out, while red, with green and blue at 0, stays.
  image->Params().Pixel.TransparentZones = {"$FFFFFF,$EEEEEE"};
  viewer.Add(image);
  auto img = Draw("image_transparent_zone");
  // The samples lie in the middle of the red and the near-white half, 50 pixels from the seam at
  // longitude -95, so smoothing during scaling does not reach them.
  EXPECT_TRUE(PixelNear(img, At({-97.5, 35}), kRed));
  EXPECT_TRUE(PixelNear(img, At({-92.5, 35}), kBlue));
  // Without the zone the near-white shows; at half opacity the red mixes with the blue.
  image->Params().Pixel.TransparentZones.clear();
  image->Params().Transparency = 50;
  auto img2 = Draw("image_half_opacity");
  // Half of red (255, 0, 0) over blue (0, 0, 255) gives about (128, 0, 128). Near-white gives 125
  // for red and green, and 125 + 127.5, about 252, for blue.
  EXPECT_TRUE(PixelNear(img2, At({-97.5, 35}), QColor(128, 0, 128), 20));
  EXPECT_TRUE(PixelNear(img2, At({-92.5, 35}), QColor(125, 125, 252), 20));
  // Switched off it is not drawn.
  image->SetActive(false);
  EXPECT_TRUE(PixelNear(viewer.RenderImage(), At({-97.5, 35}), kBlue));
}

TEST_F(RenderTest, LayerTransparencyBlendsTheWholeLayerOnce) {
  auto layer = Layer("_SAPath");
  layer->Params().Transparency = 50;
  // Two overlapping red squares: the overlap is no darker than the rest.
  for (double x : {-100.0, -97.0}) {
    // The squares span -100 to -95 and -97 to -92, so they share -97 to -95. Longitude -99 is
    // under one square only and -96 under both.
    auto s = Square(*layer, x, 30, x + 5, 40);
    s->Params().Area.Color = Rgb(255, 0, 0);
    s->Params().Area.OutlineWidth = 0;
  }
  auto img = Draw("layer_half_opacity");
  QColor single = img.pixelColor(At({-99, 35}));
  QColor overlap = img.pixelColor(At({-96, 35}));
  // Half red on white is about (255, 128, 128). Were each square blended by itself, the overlap
  // would come out near (255, 64, 64) and fail the comparison below.
  EXPECT_TRUE(PixelNear(img, At({-99, 35}), QColor(255, 128, 128), 10));
  EXPECT_LE(MapKitTest::ColorDistance(single, overlap), 2);
}

// A layer drawn with transparency goes through a layer picture of which only the part its
// shapes reach is cleared and laid on. Every kind of shape, reaching past the view's edges
// too (markers, casings, wide outlines), must come out as the whole layer drawn apart and
// laid on at the layer's opacity.
TEST_F(RenderTest, TransparentLayerEqualsTheWholeLayerLaidOnAtItsOpacity) {
  auto layer = Layer("_Warning1");
  auto area = Square(*layer, -104, 26, -99, 31);
  area->Params().Area.Color = Rgb(255, 0, 0);
  area->Params().Area.OutlineColor = Rgb(0, 0, 120);
  area->Params().Area.OutlineWidth = -9;
  Square(*layer, -87, 43, -80, 50)->Params().Area.Pattern = XbsDiagCross;  // beyond the corner
  auto line = layer->CreateShape(XgisShapeTypeArc);
  for (auto p : {Point{-95, 46}, Point{-92, 38}, Point{-86, 40}}) line->AddPoint(p);
  line->Params().Line.Width = -6;
  line->Params().Line.Color = Rgb(0, 200, 0);
  line->Params().Line.OutlineColor = 0;
  line->Params().Line.OutlineWidth = -4;
  auto turned = PointShape(*layer, {-97, 36});
  turned->Params().Marker.Symbol = std::make_shared<NorthBar>();
  turned->Params().Marker.Size = -60;
  // About 143 degrees, so the bar lies aslant and the area it reaches differs from that of an
  // upright one.
  turned->Params().Marker.SymbolRotate = 2.5;
  turned->Params().Marker.Color = Rgb(0, 120, 255);
  auto edge = PointShape(*layer, {-105.2, 35});  // its circle reaches into the view
  edge->Params().Marker.Style = XgisMarkerStyleCircle;
  // The centre is 0.2 degrees, or 4 pixels, left of the view. With a radius of 15 pixels the
  // circle covers the first 11 columns or so at its widest.
  edge->Params().Marker.Size = -30;
  edge->Params().Marker.Color = Rgb(255, 160, 0);

  // Calls the renderer directly because each picture needs its own ground, transparent or white.
  // The painter ends when the lambda returns, before the picture is read.
  const auto draw = [&](QImage& image) {
    QPainter painter(&image);
    Renderer().Render(painter, viewer.Layers(), viewer.View());
  };
  // The layer drawn opaque into a picture of its own, laid on white at 45 %.
  layer->Params().Transparency = 100;
  QImage alone(viewer.size(), QImage::Format_ARGB32_Premultiplied);
  // Pixels the layer does not touch stay fully transparent, so laying the picture on white leaves
  // them white.
  alone.fill(Qt::transparent);
  draw(alone);
  QImage expected(viewer.size(), QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::white);
  {
    // Applies the opacity once to the finished picture, so overlapping fills, outlines and casings
    // are not blended with each other. The inner block ends the painter before the comparison.
    QPainter painter(&expected);
    painter.setOpacity(0.45);
    painter.drawImage(QPoint(0, 0), alone);
  }
  // Despite its name the value is an opacity in percent: 100 is opaque, and 45 matches the
  // painter's 0.45 above.
  layer->Params().Transparency = 45;
  // Has the same size, format and ground as the expected picture, because the comparison is exact
  // and allows no rounding difference.
  QImage drawn(viewer.size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::white);
  draw(drawn);
  MapKitTest::SaveShot(drawn, "layer_transparent_reach");
  EXPECT_EQ(drawn, expected);
  // Equality alone would also hold if the circle were missing from both pictures. This pixel is 6
  // from its centre, well within the radius of 15.
  EXPECT_FALSE(PixelNear(drawn, At({-105, 35}) + QPoint(2, 0), kWhite));  // the edge circle shows
}

TEST_F(RenderTest, LineCasingRunsBeneathTheLine) {
  auto layer = Layer("_GPS");
  auto s = layer->CreateShape(XgisShapeTypeArc);
  s->AddPoint({-100, 35});
  s->AddPoint({-90, 35});
  s->Params().Line.Width = -4;
  s->Params().Line.Color = Rgb(0, 255, 0);
  s->Params().Line.OutlineColor = 0;
  s->Params().Line.OutlineWidth = -3;
  auto img = Draw("line_casing");
  QPoint c = At({-95, 35});
  EXPECT_TRUE(PixelNear(img, c, kGreen));
  // The line covers 2 pixels each side of its centre, so 3 is already in the casing. With 3 pixels
  // of casing on each side black ends at 5, which leaves 7 white.
  EXPECT_TRUE(PixelNear(img, c + QPoint(0, 3), kBlack));
  EXPECT_TRUE(PixelNear(img, c + QPoint(0, -3), kBlack));
  EXPECT_TRUE(PixelNear(img, c + QPoint(0, 7), kWhite));
}

TEST_F(RenderTest, LayersPaintInOrderAndHiddenOrZoomLimitedLayersNot) {
  auto low = Layer("low");
  // The returned pointer is dropped at once; the layer itself keeps the shape alive.
  Square(*low, -100, 30, -90, 40)->Params().Area.Color = Rgb(255, 0, 0);
  auto high = Layer("high");
  Square(*high, -100, 30, -90, 40)->Params().Area.Color = Rgb(0, 0, 255);
  EXPECT_TRUE(PixelNear(viewer.RenderImage(), At({-95, 35}), kBlue));
  // Position 1 of two puts this layer beneath the other, so lower numbers are nearer the top.
  high->SetZOrder(1);
  EXPECT_TRUE(PixelNear(viewer.RenderImage(), At({-95, 35}), kRed));
  low->SetActive(false);
  EXPECT_TRUE(PixelNear(viewer.RenderImage(), At({-95, 35}), kBlue));
  // The limit is half the present zoom, so the layer is out of range though still active. With the
  // other layer switched off, only the background is left.
  high->Params().MaxZoom = viewer.Zoom() / 2;
  EXPECT_TRUE(PixelNear(viewer.RenderImage(), At({-95, 35}), kWhite));
}

TEST(FixtureMapTest, StatesWithOverlaysRenderToAPicture) {
  Viewer viewer;
  viewer.resize(900, 560);
  viewer.SetBackgroundColor(Rgb(170, 200, 230));
  auto states = MapKitTest::LoadGeoJsonPolygons(MapKitTest::DataPath("states.geojson"), "States");
  states->Params().Area.Color = Rgb(226, 232, 200);
  states->Params().Area.OutlineColor = Rgb(120, 120, 120);
  states->Params().Labels.Field = "postal";
  states->Params().Labels.Position = XgisLabelPositionMiddleCenter;
  states->Params().Labels.FontColor = Rgb(90, 90, 90);
  states->Params().Labels.Color = Rgb(255, 255, 255);
  viewer.Add(states);
  // The extent is 59 by 26 degrees and the widget 900 by 560, so their proportions differ. The
  // checks below therefore take their positions from MapToScreen instead of fixed pixels.
  viewer.SetVisibleExtent(Extent::Of(-125, 24, -66, 50));

  auto warnings = std::make_shared<VectorLayer>();
  warnings->SetName("_Warning1");
  warnings->Params().Transparency = 60;
  auto casing = warnings->CreateShape(XgisShapeTypePolygon);
  auto area = warnings->CreateShape(XgisShapeTypePolygon);
  // The list holds copies of the pointers, not of the shapes, so both polygons receive the same
  // four corners. The casing was created first and its 5 pixel outline shows one pixel each side
  // of the 3 pixel one.
  for (auto& s : {casing, area})
    for (auto p : {Point{-98, 36}, Point{-96, 36.5}, Point{-96.5, 38}, Point{-98.5, 37.8}}) s->AddPoint(p);
  casing->Params().Area.Pattern = XbsClear;
  casing->Params().Area.OutlineWidth = -5;
  area->Params().Area.Color = Rgb(255, 0, 0);
  area->Params().Area.OutlineColor = Rgb(200, 0, 0);
  area->Params().Area.OutlineWidth = -3;
  area->Params().Labels.Value = "Tornado Warning\rUntil 5:45 PM";
  area->Params().Labels.FontColor = Rgb(255, 255, 255);
  area->Params().Labels.Color = Rgb(120, 0, 0);
  area->Params().Labels.Position = XgisLabelPositionDownRight;
  area->Params().Labels.Font.Bold = true;
  viewer.Add(warnings);

  QImage radar(64, 64, QImage::Format_RGB32);
  // White is the upper bound of the transparent zone set below, so the ground of this picture
  // disappears and the map shows around the ellipses.
  radar.fill(Qt::white);
  {
    QPainter p(&radar);
    p.setBrush(QColor(0, 200, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(10, 12, 40, 30);
    p.setBrush(QColor(250, 200, 0));
    p.drawEllipse(22, 20, 14, 12);
  }
  auto image = std::make_shared<ImageLayer>();
  image->SetName("Image1");
  image->SetPicture(radar);
  image->SetExtent(Extent::Of(-92, 33, -84, 40));
  image->Params().Pixel.TransparentZones = {"$FFFFFF,$EEEEEE"};
  image->Params().Transparency = 70;
  viewer.Add(image);

  auto reports = std::make_shared<VectorLayer>();
  reports->SetName("_Report");
  reports->Params().Labels.Font.Size = 7;
  reports->Params().Labels.Position = XgisLabelPositionMiddleRight;
  reports->Params().Labels.FontColor = Rgb(255, 255, 255);
  reports->Params().Labels.Color = Rgb(128, 128, 128);
  struct {
    Point at;
    int color;
    int style;
    const char* label;
  } rs[] = {{{-97.3, 35.4}, Rgb(190, 0, 0), XgisMarkerStyleTriangleDown, "4:12 PM"},
            {{-101.8, 33.6}, Rgb(0, 190, 0), XgisMarkerStyleTriangleUp, "4:40 PM\r1.75 in"},
            {{-94.6, 39.1}, Rgb(0, 0, 190), XgisMarkerStyleCircle, "5:02 PM\r65 mph"}};
  // Marker and label text are set on each shape, while label font, position and colours come from
  // the layer.
  for (const auto& r : rs) {
    auto s = reports->CreateShape(XgisShapeTypePoint);
    s->AddPoint(r.at);
    s->Params().Marker.Style = r.style;
    s->Params().Marker.Size = -14;
    s->Params().Marker.Color = r.color;
    s->Params().Labels.Value = r.label;
  }
  viewer.Add(reports);

  QImage img = viewer.RenderImage();
  auto path = MapKitTest::SaveShot(img, "fixture_map");
  // Loads the saved file back, which shows that a readable picture was written and not merely that
  // drawing ended.
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_EQ(states->ShapeCount(), 51);
  // Inside Nebraska, away from labels and overlays: the state fill.
  EXPECT_TRUE(PixelNear(img, viewer.MapToScreen({-101.5, 41.2}), QColor(226, 232, 200), 12));
  // The Gulf: the background.
  EXPECT_TRUE(PixelNear(img, viewer.MapToScreen({-90, 26}), QColor(170, 200, 230), 12));
}

}  // namespace
