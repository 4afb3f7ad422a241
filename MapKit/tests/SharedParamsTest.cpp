// What a shape holds of how it is drawn: shapes drawn alike share one drawing set, a label of
// its own apart from the set, copies of a shape within its layer share its points and values,
// and a drawing copy shares all of them rather than copying; each is copied only by the side
// that changes it.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>

#include "Shape.h"
#include "TestSupport.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;

namespace {

// Spans the full longitude and latitude range, so the points these tests place all lie inside the
// extent handed to DrawingCopy.
const Extent kEverywhere = Extent::Of(-180, -90, 180, 90);

std::shared_ptr<Shape> Marker(VectorLayer& layer, Point at) { return layer.CreatePoint(at); }

// Starts from a copy of the layer's own set and returns it by value, so the layer is left as it
// was. Two calls with one colour give equal sets only while layer.Params() stays the same between
// them. The size of -12 is what later checks look for in a shape that must not have changed.
DrawParams Style(const VectorLayer& layer, int color) {
  DrawParams p = layer.Params();
  p.Marker.Color = color;
  p.Marker.Size = -12;
  p.Labels.Color = color;
  return p;
}

std::shared_ptr<VectorLayer> CopyOf(const VectorLayer& layer) {
  return std::dynamic_pointer_cast<VectorLayer>(layer.DrawingCopy(kEverywhere));
}

// Red and blue shapes are made in turn, so sharing has to hold across sets given alternately, not
// just between a shape and the one set before it.
TEST(SharedParamsTest, ShapesSetAlikeHoldOneSetAndADifferentSetIsAnother) {
  VectorLayer layer;
  std::vector<std::shared_ptr<Shape>> red, blue;
  for (int i = 0; i < 100; ++i) {
    red.push_back(Marker(layer, {-95.0 + i * 0.01, 35}));
    red.back()->SetParams(Style(layer, 0x0000FF));
    blue.push_back(Marker(layer, {-90.0 + i * 0.01, 35}));
    blue.back()->SetParams(Style(layer, 0xFF0000));
  }
  // Addresses are compared, not values: equal sets held in separate objects would fail here.
  for (const auto& s : red) EXPECT_EQ(&s->EffectiveParams(), &red[0]->EffectiveParams());
  for (const auto& s : blue) EXPECT_EQ(&s->EffectiveParams(), &blue[0]->EffectiveParams());
  EXPECT_NE(&red[0]->EffectiveParams(), &blue[0]->EffectiveParams());
  EXPECT_EQ(red[0]->EffectiveParams(), Style(layer, 0x0000FF));
  EXPECT_TRUE(red[0]->HasOwnParams());
}

TEST(SharedParamsTest, ChangingASharedSetChangesThatShapeAlone) {
  VectorLayer layer;
  auto a = Marker(layer, {-95, 35});
  auto b = Marker(layer, {-94, 35});
  a->SetParams(Style(layer, 0x00FF00));
  b->SetParams(Style(layer, 0x00FF00));
  // Only a difference from this number is checked later, not its size or direction.
  const std::uint64_t looks = layer.Looks();
  a->Params().Marker.Size = -30;
  EXPECT_NE(layer.Looks(), looks);
  EXPECT_EQ(a->EffectiveParams().Marker.Size, -30);
  EXPECT_EQ(b->EffectiveParams().Marker.Size, -12);
  // A shape set alike again after the layer's set was changed through another shape still
  // draws as set.
  auto c = Marker(layer, {-93, 35});
  // The values equal those `b` still holds, so `c` must join b's set at -12 and not the one `a`
  // changed to -30.
  c->SetParams(Style(layer, 0x00FF00));
  EXPECT_EQ(c->EffectiveParams().Marker.Size, -12);
  EXPECT_EQ(&c->EffectiveParams(), &b->EffectiveParams());
}

// Runs once for a set given through SetParams and once for one written through Params(), since
// both must be shared with the copy and both must survive a later change.
TEST(SharedParamsTest, ADrawingCopySharesSetsAndLabelsAndKeepsThemWhenTheShapeChanges) {
  struct Case {
    const char* how;
    std::function<void(VectorLayer&, Shape&)> set;
  } cases[] = {
      {"set alike", [](VectorLayer& l, Shape& s) { s.SetParams(Style(l, 0x0000FF)); }},
      {"its own", [](VectorLayer&, Shape& s) { s.Params().Marker.Color = 0x0000FF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    VectorLayer layer;
    auto shape = Marker(layer, {-95, 35});
    c.set(layer, *shape);
    shape->SetLabel("KD5DEMO");
    const auto copy = CopyOf(layer);
    ASSERT_EQ(copy->ShapeCount(), 1);
    // The reference stays good because `copy` is held until the end of the pass.
    const Shape& drawn = *copy->Shapes()[0];
    EXPECT_EQ(&drawn.EffectiveParams(), &shape->EffectiveParams()) << "the set was copied for the drawing";
    EXPECT_EQ(&drawn.Label(), &shape->Label()) << "the label was copied for the drawing";
    // The next drawing while nothing changed is handed the same.
    EXPECT_EQ(&CopyOf(layer)->Shapes()[0]->EffectiveParams(), &shape->EffectiveParams());

    // Both writes come after the copy was taken, so the shape must part from what it shares: the
    // copy keeps 0x0000FF and its first label.
    shape->Params().Marker.Color = 0x00FF00;
    shape->SetLabel("N5XMPL");
    EXPECT_EQ(drawn.EffectiveParams().Marker.Color, 0x0000FF);
    EXPECT_EQ(drawn.LabelText(), "KD5DEMO");
    EXPECT_EQ(shape->EffectiveParams().Marker.Color, 0x00FF00);
    EXPECT_EQ(shape->LabelText(), "N5XMPL");
  }
}

// Each step adds a source that outranks the last while the lower ones stay in place, then the
// upper two are taken away to show the set's value was there throughout.
TEST(SharedParamsTest, TheLabelShownIsTheFieldsThenTheShapesOwnThenTheSets) {
  VectorLayer layer;
  layer.AddField("Name", XgisFieldTypeString, 20, 0);
  auto shape = Marker(layer, {-95, 35});
  EXPECT_EQ(shape->LabelText(), "");
  shape->Params().Labels.Value = "from the set";
  EXPECT_EQ(shape->LabelText(), "from the set");
  shape->SetLabel("its own");
  EXPECT_EQ(shape->LabelText(), "its own");
  shape->SetField("Name", "the field");
  shape->Params().Labels.Field = "Name";
  EXPECT_EQ(shape->LabelText(), "the field");
  shape->Params().Labels.Field.clear();
  // An empty label counts as having none, so the set's value shows again.
  shape->SetLabel("");
  EXPECT_EQ(shape->LabelText(), "from the set");
}

TEST(SharedParamsTest, ACopyWithFieldsWithinTheLayerSharesPointsAndValuesUntilEitherChanges) {
  VectorLayer layer;
  layer.AddField("Index", XgisFieldTypeString, 10, 0);
  auto casing = layer.CreateShape(XgisShapeTypePolygon);
  for (const Point& p : {Point{-95, 30}, Point{-92, 30}, Point{-93, 33}}) casing->AddPoint(p);
  casing->SetField("Index", "ID1");
  auto area = layer.AddShape(*casing, true);
  EXPECT_EQ(&area->Parts(), &casing->Parts());
  EXPECT_EQ(area->GetField("Index"), "ID1");
  EXPECT_EQ(area->Extent(), Extent::Of(-95, 30, -92, 33));
  // At latitude 31 the triangle runs from about -94.33 to -92.33, so -93 is inside. The casing
  // covers the same spot, yet the shape added later is the one returned.
  EXPECT_EQ(layer.Locate({-93, 31}, 0.01), area) << "the copy is found where it lies";
  EXPECT_EQ(layer.Extent(), Extent::Of(-95, 30, -92, 33));

  area->SetField("Index", "ID2");
  area->AddPoint({-96, 31});
  EXPECT_EQ(casing->GetField("Index"), "ID1");
  EXPECT_EQ(casing->PointCount(), 3);
  EXPECT_EQ(area->PointCount(), 4);
  // The new point at -96 moves only the west edge, from -95; the layer's extent must follow a
  // change made after the shape was added.
  EXPECT_EQ(layer.Extent(), Extent::Of(-96, 30, -92, 33));

  // From another layer only the points come, as before.
  VectorLayer other;
  other.AddField("Index", XgisFieldTypeString, 10, 0);
  // The casing still holds "ID1", as the change to "ID2" was made on the copy alone.
  auto copied = other.AddShape(*casing, true);
  EXPECT_NE(&copied->Parts(), &casing->Parts());
  EXPECT_EQ(copied->GetField("Index"), "ID1");
}

// The same picture whichever way a shape is given its look and its label.
TEST(SharedParamsTest, ASharedSetAndAnOwnLabelDrawWhatAnOwnSetDraws) {
  // QApplication takes argc by reference and keeps using argv, so these must outlive this test;
  // hence static.
  static int argc = 1;
  static char name[] = "SharedParamsTest";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  QImage pictures[2];
  for (int shared = 0; shared < 2; ++shared) {
    Viewer viewer;
    viewer.resize(300, 200);
    viewer.SetVisibleExtent(Extent::Of(-100, 30, -85, 40));
    auto layer = std::make_shared<VectorLayer>();
    layer->SetName("marks");
    // Set before any mark is made, because Style copies the layer's set and carries this value
    // into each mark's own.
    layer->Params().Transparency = 70;
    viewer.Add(layer);
    for (int i = 0; i < 12; ++i) {
      // Longitudes run from -98 to -87 and latitudes from 32 to 38, all within the visible extent;
      // i = 7 lands at (-91, 38).
      auto mark = layer->CreatePoint({-98.0 + i, 32.0 + (i % 4) * 2});
      DrawParams style = Style(*layer, i % 2 ? 0x0000FF : 0x00AA00);
      const std::string text = "Cell " + std::to_string(i) + "\r" + std::to_string(i * 5) + " mph";
      if (shared) {
        mark->SetParams(style);
        mark->SetLabel(text);
      } else {
        // The whole set is assigned first; done after the label, it would overwrite Labels.Value.
        mark->Params() = style;
        mark->Params().Labels.Value = text;
      }
    }
    pictures[shared] = viewer.RenderImage();
    MapKitTest::SaveShot(pictures[shared], shared ? "SharedParamsShared" : "SharedParamsOwn");
  }
  // QImage compares size and pixels, so a single differing pixel fails the test.
  EXPECT_EQ(pictures[0], pictures[1]);
}

}  // namespace
