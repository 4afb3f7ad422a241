// The layer list (lookup, paint order), fields, shapes and their drawing parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Error.h"
#include "ImageLayer.h"
#include "TransparentZones.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

std::shared_ptr<VectorLayer> NewLayer(const std::string& name) {
  auto layer = std::make_shared<VectorLayer>();
  layer->SetName(name);
  return layer;
}

// Joins the names from the bottom of the paint order to the top, so the last name is the layer
// with z-order 0.
std::string Order(const LayerList& list) {
  std::string out;
  for (const auto& l : list.All()) out += (out.empty() ? "" : ",") + l->Name();
  return out;
}

TEST(LayerListTest, GetByNameWithoutCaseAndNoneWhenMissing) {
  LayerList list;
  auto a = NewLayer("_Warning1");
  list.Add(a);
  EXPECT_EQ(list.Get("_warning1"), a);
  EXPECT_EQ(list.GetVector("_WARNING1"), a);
  EXPECT_EQ(list.Get("_Warning2"), nullptr);
  // A name that differs in case alone counts as taken: the list refuses the layer and its count
  // stays at 1.
  EXPECT_THROW(list.Add(NewLayer("_WARNING1")), Error);
  EXPECT_EQ(list.Count(), 1);
  auto image = std::make_shared<ImageLayer>();
  image->SetName("Image1");
  list.Add(image);
  EXPECT_EQ(list.GetVector("Image1"), nullptr);  // not a vector layer
  list.Delete("IMAGE1");
  // Deleting a name the list does not hold is no error and changes nothing.
  list.Delete("nothing");
  EXPECT_EQ(Order(list), "_Warning1");
  // The test's own pointer keeps the image alive after its removal; a layer outside a list answers
  // -1.
  EXPECT_EQ(image->ZOrder(), -1);
}

// The z-order counts down from the top while the expected order is written from the bottom up, so
// the two run in opposite directions.
struct ZCase {
  std::string layer;
  int zorder;
  std::string order;
};

class ZOrderTest : public ::testing::TestWithParam<ZCase> {};

TEST_P(ZOrderTest, SetCountsFromTheTop) {
  LayerList list;
  for (auto n : {"A", "B", "C", "D"}) list.Add(NewLayer(n));
  const auto& c = GetParam();
  list.Get(c.layer)->SetZOrder(c.zorder);
  EXPECT_EQ(Order(list), c.order);
  // Numbers out of range are clamped: below zero means the top, and with four layers anything past
  // 3 means the bottom, so 99 reads back as 3.
  EXPECT_EQ(list.Get(c.layer)->ZOrder(), c.zorder < 0 ? 0 : std::min(c.zorder, 3));
}

// The number is the count of layers left above the moved one. For A at 2, taking A out leaves
// B,C,D; C and D stay above it, which gives B,A,C,D.
INSTANTIATE_TEST_SUITE_P(Cases, ZOrderTest,
                         ::testing::Values(ZCase{"A", 0, "B,C,D,A"}, ZCase{"D", 3, "D,A,B,C"}, ZCase{"B", 1, "A,C,B,D"},
                                           ZCase{"C", -1, "A,B,D,C"}, ZCase{"D", 99, "D,A,B,C"},
                                           ZCase{"A", 2, "B,A,C,D"}));

TEST(ZOrderTest, BaseImageLandsDirectlyAboveTheTopOutlookLayer) {
  // A style layer, the base image, four outlook layers; then the image is put at the
  // outlook layer's number minus one, and later overlays go on top.
  LayerList list;
  list.Add(NewLayer("States"));
  auto image = std::make_shared<ImageLayer>();
  image->SetName("Image1");
  list.Add(image);
  for (auto n : {"_Outlook1", "_Outlook2", "_Outlook3", "_Outlook4"}) list.Add(NewLayer(n));
  // _Outlook4 is the top layer here, number 0, so the image is given -1. That clamps to 0 and puts
  // the image on top, directly above _Outlook4.
  image->SetZOrder(list.Get("_Outlook4")->ZOrder() - 1);
  list.Add(NewLayer("_SAP"));
  list.Add(NewLayer("_GPS"));
  EXPECT_EQ(Order(list), "States,_Outlook1,_Outlook2,_Outlook3,_Outlook4,Image1,_SAP,_GPS");
  // The image had number 0 until _SAP and _GPS went on top of it; each added layer pushes those
  // beneath it down by one.
  EXPECT_EQ(image->ZOrder(), 2);
  // A replaced image takes the kept place again.
  int kept = image->ZOrder();
  list.Delete("Image1");
  auto again = std::make_shared<ImageLayer>();
  again->SetName("Image1");
  list.Add(again);
  // Adding puts the new image on top at 0; setting the kept 2 moves it back beneath _SAP and _GPS.
  // The number has to be read before the deletion, since a removed layer answers -1.
  again->SetZOrder(kept);
  EXPECT_EQ(Order(list), "States,_Outlook1,_Outlook2,_Outlook3,_Outlook4,Image1,_SAP,_GPS");
}

struct PlaceCase {
  std::string layer, below, order;
};

class PlaceAboveTest : public ::testing::TestWithParam<PlaceCase> {};

// From below, from above, from the top, onto the layer it already lies on; a layer not in
// the list, and the layer itself, leave the order as it is.
TEST_P(PlaceAboveTest, PutsTheLayerDirectlyAboveTheOtherWhereverBothLie) {
  const PlaceCase& c = GetParam();
  LayerList list;
  for (auto n : {"A", "B", "C", "D", "E"}) list.Add(NewLayer(n));
  auto stranger = NewLayer("X");
  // X stands for a layer outside the list. Get would return nullptr for it, which must not be
  // dereferenced, so the stranger is passed itself.
  Layer& layer = c.layer == "X" ? *stranger : *list.Get(c.layer);
  list.PlaceAbove(layer, c.below == "X" ? *stranger : *list.Get(c.below));
  EXPECT_EQ(Order(list), c.order);
}

// Moving A above D shifts B, C and D down one place and leaves E on top: B,C,D,A,E. Moving E above
// B goes the other way and pushes C and D up: A,B,E,C,D.
INSTANTIATE_TEST_SUITE_P(Cases, PlaceAboveTest,
                         ::testing::Values(PlaceCase{"A", "D", "B,C,D,A,E"}, PlaceCase{"E", "B", "A,B,E,C,D"},
                                           PlaceCase{"A", "E", "B,C,D,E,A"}, PlaceCase{"C", "B", "A,B,C,D,E"},
                                           PlaceCase{"D", "A", "A,D,B,C,E"}, PlaceCase{"X", "B", "A,B,C,D,E"},
                                           PlaceCase{"B", "X", "A,B,C,D,E"}, PlaceCase{"C", "C", "A,B,C,D,E"}));

TEST(VectorLayerTest, FieldsAreAddedOnceAndValuesReadBack) {
  auto layer = NewLayer("_Report");
  layer->AddField("Index", XgisFieldTypeString, 10, 0);
  layer->AddField("Type", XgisFieldTypeString, 35, 0);
  // Field names match without case, so this adds nothing and the first definition stands: two
  // fields, and the width remains 10 rather than 99.
  layer->AddField("index", XgisFieldTypeString, 99, 0);
  ASSERT_EQ(layer->Fields().size(), 2u);
  EXPECT_EQ(layer->Fields()[0].Width, 10);
  auto s = layer->CreateShape(XgisShapeTypePoint);
  s->SetField("Type", "Report");
  EXPECT_EQ(s->GetField("TYPE"), "Report");
  EXPECT_EQ(s->GetField("Index"), "");
  EXPECT_EQ(s->GetField("Name"), "");  // a field the layer lacks reads empty
  // Reading an unknown field is lenient, but writing one throws, so a value cannot be lost
  // silently to a misspelt name.
  EXPECT_THROW(s->SetField("Name", "x"), Error);
  // RevertAll removes the shapes and keeps the fields; a second AddField changes nothing.
  layer->RevertAll();
  EXPECT_EQ(layer->ShapeCount(), 0);
  // The shape outlives the layer's clearing because the test holds it, but its link to the layer
  // is cut.
  EXPECT_EQ(s->GetLayer(), nullptr);
  layer->AddField("Index", XgisFieldTypeString, 10, 0);
  EXPECT_EQ(layer->Fields().size(), 2u);
}

TEST(VectorLayerTest, ShapesKeepUidsThroughDeletes) {
  auto layer = NewLayer("_GPS");
  auto a = layer->CreateShape(XgisShapeTypePoint);
  auto b = layer->CreateShape(XgisShapeTypePoint);
  auto c = layer->CreateShape(XgisShapeTypeArc);
  EXPECT_NE(a->Uid(), b->Uid());
  layer->Delete(b->Uid());
  EXPECT_EQ(layer->GetShape(b->Uid()), nullptr);
  EXPECT_EQ(layer->GetShape(c->Uid()), c);
  c->Delete();
  EXPECT_EQ(layer->ShapeCount(), 1);
  auto d = layer->CreateShape(XgisShapeTypePoint);
  // c had the highest uid and is already deleted, yet the next shape still gets a higher one. A
  // uid kept from a deleted shape therefore cannot come to mean another shape.
  EXPECT_GT(d->Uid(), c->Uid());  // uids are never reused
  EXPECT_THROW(layer->CreateShape(7), Error);
}

// The extent must shrink as well as grow. Moving the second point from (5,7) to (2,2) pulls the
// upper corner in to (2,2), and deleting it leaves the single point (1,1).
TEST(VectorLayerTest, ExtentFollowsShapesBothWays) {
  auto layer = NewLayer("L");
  auto s = layer->CreateShape(XgisShapeTypePoint);
  s->AddPoint({1, 1});
  auto t = layer->CreateShape(XgisShapeTypePoint);
  t->AddPoint({5, 7});
  EXPECT_EQ(layer->Extent(), Extent::Of(1, 1, 5, 7));
  t->SetPosition({2, 2});
  EXPECT_EQ(layer->Extent(), Extent::Of(1, 1, 2, 2));
  t->Delete();
  EXPECT_EQ(layer->Extent(), Extent::Of(1, 1, 1, 1));
}

TEST(VectorLayerTest, CreatePointPlacesItAndRefusesANonFinitePointWithoutAShape) {
  auto layer = NewLayer("L");
  auto s = layer->CreatePoint({-97.5, 35.2});
  EXPECT_EQ(s->ShapeType(), XgisShapeTypePoint);
  EXPECT_EQ(s->PointCount(), 1);
  EXPECT_EQ(layer->Extent(), Extent::Of(-97.5, 35.2, -97.5, 35.2));
  EXPECT_EQ(layer->Locate({-97.5, 35.2}, 0.01), s);
  EXPECT_THROW(layer->CreatePoint({std::nan(""), 35}), Error);
  // The refused point must not leave an empty shape behind in the layer, so the count is still the
  // one good shape.
  EXPECT_EQ(layer->Shapes().size(), 1u);
}

TEST(VectorLayerTest, AddShapeCopiesGeometryAndOptionallyFields) {
  auto from = NewLayer("from");
  from->AddField("Name", XgisFieldTypeString, 35, 0);
  auto src = from->CreateShape(XgisShapeTypePolygon);
  for (auto p : {Point{0, 0}, Point{1, 0}, Point{1, 1}}) src->AddPoint(p);
  src->SetField("Name", "Tri");
  auto to = NewLayer("to");
  to->AddField("Name", XgisFieldTypeString, 35, 0);
  auto bare = to->AddShape(*src, false);
  auto full = to->AddShape(*src, true);
  // Parts are compared by value: the geometry arrives whether or not the fields are asked for.
  EXPECT_EQ(bare->Parts(), src->Parts());
  EXPECT_EQ(bare->GetField("Name"), "");
  EXPECT_EQ(full->GetField("Name"), "Tri");
  EXPECT_EQ(full->GetLayer(), to.get());
  // A free shape (no layer) can be added too.
  Shape free(XgisShapeTypeArc);
  free.AddPoint({0, 0});
  free.AddPoint({2, 0});
  // Asking for the fields of a shape that has no layer, and so no fields to give, must not fail;
  // the geometry still arrives, with length 2.
  EXPECT_DOUBLE_EQ(to->AddShape(free, true)->Length(), 2);
}

TEST(ShapeParamsTest, ShapeDrawsWithTheLayerUntilItGetsItsOwn) {
  auto layer = NewLayer("L");
  layer->Params().Marker.Size = -9;
  auto s = layer->CreateShape(XgisShapeTypePoint);
  EXPECT_FALSE(s->HasOwnParams());
  layer->Params().Marker.Color = 255;
  EXPECT_EQ(s->EffectiveParams().Marker.Color, 255);
  // Writable access to the shape's Params is what gives it a set of its own. The copy is taken at
  // this moment, with colour 255, so the layer's later change to 0 does not reach the shape, and
  // the shape's size of -20 does not reach the layer's -9.
  s->Params().Marker.Size = -20;  // copies the layer's set first
  layer->Params().Marker.Color = 0;
  EXPECT_EQ(s->EffectiveParams().Marker.Size, -20);
  EXPECT_EQ(s->EffectiveParams().Marker.Color, 255);
  EXPECT_EQ(layer->Params().Marker.Size, -9);
  // Assigning copies every member.
  auto t = layer->CreateShape(XgisShapeTypePoint);
  t->Params().Assign_(s->Params());
  EXPECT_EQ(t->EffectiveParams().Marker.Size, -20);
}

TEST(ShapeGeometryTest, PointOnShapeCentroidAndLength) {
  Shape square(XgisShapeTypePolygon);
  for (auto p : {Point{0, 0}, Point{4, 0}, Point{4, 4}, Point{0, 4}}) square.AddPoint(p);
  EXPECT_EQ(square.Centroid(), (Point{2, 2}));
  EXPECT_EQ(square.PointOnShape(), (Point{2, 2}));
  // The closing edge from (0,4) back to (0,0) counts although no point repeats the start: four
  // sides of 4 make 16.
  EXPECT_DOUBLE_EQ(square.Length(), 16);
  // A "U" whose centroid lies outside: the point on the shape is a vertex.
  Shape u(XgisShapeTypePolygon);
  // The 6 by 6 square less the 4 by 5 notch has area 16 and its centroid at (3, 2.375). That is
  // inside the notch, which spans x 1 to 5 and y 1 to 6, so the centroid cannot serve as the point
  // on the shape.
  for (auto p : {Point{0, 0}, Point{6, 0}, Point{6, 6}, Point{5, 6}, Point{5, 1}, Point{1, 1}, Point{1, 6}, Point{0, 6}})
    u.AddPoint(p);
  EXPECT_LT(u.DistanceTo(u.PointOnShape()), 1e-12);
  Shape line(XgisShapeTypeArc);
  for (auto p : {Point{0, 0}, Point{3, 4}, Point{3, 10}}) line.AddPoint(p);
  // An arc is not closed: 5 for the first segment and 6 for the second make 11.
  EXPECT_DOUBLE_EQ(line.Length(), 11);
  EXPECT_THROW(line.AddPoint({std::nan(""), 0}), Error);
  // The line has three points, so index 3 is one past the last and throws.
  EXPECT_THROW(line.GetPoint(0, 3), Error);
}

struct ZoneCase {
  std::string text;
  bool valid;
  QColor inside;
  QColor outside;
};

class ZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneTest, ParsesRangesInEitherOrder) {
  const auto& c = GetParam();
  auto zone = ParseColorZone(c.text);
  ASSERT_EQ(zone.has_value(), c.valid);
  // A refused text yields an empty optional, which must not be dereferenced below.
  if (!c.valid) return;
  EXPECT_TRUE(zone->Contains(c.inside.red(), c.inside.green(), c.inside.blue()));
  EXPECT_FALSE(zone->Contains(c.outside.red(), c.outside.green(), c.outside.blue()));
}

// Each channel is tested on its own, with both ends included. In the first case red F0, green FF
// and blue EE all lie within EE to FF, while a red of ED alone puts the colour outside. The
// refused texts include a single colour, a digit that is not hexadecimal and a colour of four
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneTest,
    ::testing::Values(ZoneCase{"$FFFFFF,$EEEEEE", true, QColor(0xF0, 0xFF, 0xEE), QColor(0xED, 0xFF, 0xFF)},
                      ZoneCase{"$000000,$0A0A0A", true, QColor(10, 0, 5), QColor(11, 0, 0)},
                      ZoneCase{"$ff0000,$ff0000", true, QColor(255, 0, 0), QColor(255, 1, 0)},
                      ZoneCase{"$FFFFFF", false, {}, {}}, ZoneCase{"$FFFFFG,$000000", false, {}, {}},
                      ZoneCase{"$FFFF,$000000", false, {}, {}}, ZoneCase{"", false, {}, {}}));

TEST(ZoneTest, MalformedZoneOfALayerIsAnError) {
  ImageLayer layer;
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(Qt::white);
  layer.SetPicture(img);
  layer.Params().Pixel.TransparentZones = {"FFFFFF:EEEEEE"};
  // Setting a malformed zone raises nothing; the error comes when the picture is asked for.
  EXPECT_THROW(layer.Picture(), Error);
  layer.Params().Pixel.TransparentZones = {"$FFFFFF,$EEEEEE"};
  // The source image is RGB32 and opaque, so the zero alpha of this white pixel comes from the
  // zone.
  EXPECT_EQ(qAlpha(layer.Picture().pixel(0, 0)), 0);
}

// A file that cannot be read does not throw: the picture is null, and LoadError names the file.
TEST(ImageLayerTest, UnreadableFileGivesNoPictureAndSaysWhy) {
  ImageLayer layer;
  layer.SetPath("/nonexistent/frame_1.jpg");
  EXPECT_TRUE(layer.Picture().isNull());
  EXPECT_NE(layer.LoadError().find("frame_1.jpg"), std::string::npos);
}

}  // namespace

// A drawing copy for the worker shares the shapes' points and field values instead of copying
// them on the window thread; a shape changed afterwards gets its own, and the copy still
// draws what the shape was. That holds too when another shape of the layer was changed first
// (and the layer let go of what it handed over): the copy still shares the shape's points.
TEST(DrawingCopyTest, ShapesShareTheirPointsAndValuesUntilTheyChange) {
  struct Case {
    const char* edit;
    std::function<void(Shape&)> change;
  } cases[] = {
      {"a point added", [](Shape& s) { s.AddPoint({-90, 31}); }},
      {"a part added", [](Shape& s) { s.AddPart(); }},
      {"moved", [](Shape& s) { s.SetPosition({-80, 20}); }},
      {"emptied", [](Shape& s) { s.Reset(); }},
      {"a value set", [](Shape& s) { s.SetField("name", "Edited"); }},
  };
  // Every edit runs twice, the second time after a change to the other shape, to show that one
  // shape's change does not cost its neighbour the shared points.
  for (const bool anotherFirst : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.edit) + (anotherFirst ? ", another shape changed first" : ""));
      VectorLayer layer;
      layer.AddField("name", XgisFieldTypeString, 20, 0);
      auto shape = layer.CreateShape(XgisShapeTypePolygon);
      for (const Point& p : {Point{-95, 30}, Point{-92, 30}, Point{-93, 33}}) shape->AddPoint(p);
      shape->SetField("name", "Storm");
      auto another = layer.CreateShape(XgisShapeTypePoint);
      another->SetPosition({-88, 35});
      // The extent takes in both shapes, the polygon and the point at (-88,35), so the copy is
      // expected to hold two.
      auto copy = std::dynamic_pointer_cast<VectorLayer>(layer.DrawingCopy(Extent::Of(-100, 25, -85, 40)));
      ASSERT_TRUE(copy);
      ASSERT_EQ(copy->ShapeCount(), 2);
      const Shape& drawn = *copy->Shapes()[0];
      // The addresses are compared, not the values: equal points in a second vector would fail
      // here.
      EXPECT_EQ(&drawn.Parts(), &shape->Parts()) << "the points were copied";
      EXPECT_EQ(drawn.GetField("name"), "Storm");

      if (anotherFirst) another->SetPosition({-87, 36});
      c.change(*shape);
      // This holds for the edit that sets a value too: after any of the edits the two shapes no
      // longer share their points.
      EXPECT_NE(&drawn.Parts(), &shape->Parts());
      ASSERT_EQ(drawn.GetNumParts(), 1);
      EXPECT_EQ(drawn.Parts()[0], (std::vector<Point>{{-95, 30}, {-92, 30}, {-93, 33}}));
      EXPECT_EQ(drawn.Extent(), Extent::Of(-95, 30, -92, 33));
      EXPECT_EQ(drawn.GetField("name"), "Storm");
      // The other shape's copy keeps (-88,35) even in the runs where the original has moved to
      // (-87,36).
      EXPECT_EQ(copy->Shapes()[1]->GetPoint(0, 0), (Point{-88, 35}));
    }
  }
}
