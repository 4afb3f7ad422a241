// Buffers, differences, line length, point in extent and geodesic circles.
#include <cpl_error.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Error.h"
#include "Topology.h"
#include "Utils.h"

using namespace MapKit;

namespace {

Shape Polygon(std::vector<Point> pts) {
  Shape s(XgisShapeTypePolygon);
  for (auto p : pts) s.AddPoint(p);
  return s;
}

double Area(const Shape& s) {
  double total = 0;
  for (const auto& ring : s.Parts()) {
    double a = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const auto& p = ring[i];
      const auto& q = ring[(i + 1) % ring.size()];
      a += p.X * q.Y - q.X * p.Y;
    }
    total += std::abs(a) / 2;
  }
  return total;
}

TEST(TopologyTest, BufferOfAPointIsACircleOfNinePointsAQuarter) {
  // A polygon holding only the centre: the way range rings are made.
  Shape centre = Polygon({{-97, 35}});
  auto ring = Topology::MakeBuffer(centre, 0.5, 9);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->ShapeType(), XgisShapeTypePolygon);
  ASSERT_EQ(ring->GetNumParts(), 1);
  EXPECT_EQ(ring->GetPartSize(0), 36);
  for (const auto& p : ring->Parts()[0]) EXPECT_NEAR(std::hypot(p.X + 97, p.Y - 35), 0.5, 1e-12);
  EXPECT_NEAR(ring->Parts()[0][0].Y, 35.5, 1e-12);  // starts due north
  EXPECT_EQ(Topology::MakeBuffer(centre, 0, 9), nullptr);
  EXPECT_EQ(Topology::MakeBuffer(Shape(XgisShapeTypePolygon), 1, 9), nullptr);
}

TEST(TopologyTest, BufferOfAnAreaGrowsItOutwardWithRoundCorners) {
  Shape square = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  auto grown = Topology::MakeBuffer(square, 0.35, 9);
  ASSERT_TRUE(grown);
  // 1 + 4 x 0.35 (sides) + pi x 0.35^2 (corners), less a little for the straight chords.
  double exact = 1 + 4 * 0.35 + M_PI * 0.35 * 0.35;
  EXPECT_NEAR(Area(*grown), exact, exact * 0.01);
  EXPECT_LT(Area(*grown), exact);
  for (auto p : {Point{0.5, 0.5}, Point{-0.3, 0.5}, Point{1.3, 1.0}}) EXPECT_EQ(grown->DistanceTo(p), 0) << p.X;
  EXPECT_GT(grown->DistanceTo({-0.4, 0.5}), 0);
  // A line is widened to both sides.
  Shape line(XgisShapeTypeArc);
  line.AddPoint({0, 0});
  line.AddPoint({2, 0});
  auto band = Topology::MakeBuffer(line, 0.1, 9);
  ASSERT_TRUE(band);
  EXPECT_NEAR(Area(*band), 2 * 0.2 + M_PI * 0.01, 0.01);
}

TEST(TopologyTest, DifferenceOfTwoShapes) {
  Shape a = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  Shape b = Polygon({{2, 0}, {6, 0}, {6, 4}, {2, 4}});
  auto left = Topology::CombineShapes(a, b, XgisCombineDifference);
  ASSERT_TRUE(left);
  EXPECT_NEAR(Area(*left), 8, 1e-9);
  EXPECT_EQ(left->DistanceTo({1, 2}), 0);
  EXPECT_GT(left->DistanceTo({3, 2}), 0);
  // The part of a cone inside a disc: the cone minus (the cone minus the disc).
  Shape cone = Polygon({{-1, 10}, {0, 0}, {1, 10}});
  auto disc = Topology::MakeBuffer(Polygon({{0, 0}}), 5, 9);
  auto outside = Topology::CombineShapes(cone, *disc, XgisCombineDifference);
  ASSERT_TRUE(outside);
  auto sector = Topology::CombineShapes(cone, *outside, XgisCombineDifference);
  ASSERT_TRUE(sector);
  EXPECT_EQ(sector->DistanceTo({0, 4}), 0);
  EXPECT_GT(sector->DistanceTo({0, 6}), 0);
  // Nothing left: none.
  EXPECT_EQ(Topology::CombineShapes(b, Polygon({{-1, -1}, {7, -1}, {7, 5}, {-1, 5}}), XgisCombineDifference), nullptr);
  EXPECT_THROW(Topology::CombineShapes(a, b, 9), Error);
}

// A ring whose edges cross is made valid without a word on the console: the check is
// expected to fail for such areas, which the feeds send now and then.
TEST(TopologyTest, CrossingRingIsMadeValidQuietly) {
  static int messages = 0;
  CPLPushErrorHandler([](CPLErr, CPLErrorNum, const char*) { ++messages; });
  messages = 0;
  const Shape bowTie = Polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  const auto grown = Topology::MakeBuffer(bowTie, 0.1, 9);
  CPLPopErrorHandler();
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->DistanceTo({0.5, 1}), 0);
  EXPECT_EQ(grown->DistanceTo({1.5, 1}), 0);
  EXPECT_EQ(messages, 0);
}

TEST(TopologyTest, LineLengthAndPointInExtent) {
  EXPECT_DOUBLE_EQ(Utils::GisLineLength({0, 0}, {3, 4}), 5);
  Extent e = Utils::GisExtent(-100, 30, -90, 40);
  struct {
    Point p;
    bool inside;
  } cases[] = {{{-95, 35}, true}, {{-100, 30}, true}, {{-90, 40}, true}, {{-100, 35}, true},
               {{-100.0001, 35}, false}, {{-95, 40.0001}, false}};
  for (const auto& c : cases) EXPECT_EQ(Utils::GisIsPointInsideExtent(c.p, e), c.inside) << c.p.X << "," << c.p.Y;
  EXPECT_EQ(Utils::GisCenterPoint(e), (Point{-95, 35}));
}

TEST(TopologyTest, GeodesicCircleKeepsItsGroundDistance) {
  Point centre{-97, 45};
  double radius = 1.0;  // degrees of arc, about 69 miles
  auto ring = Topology::GeodesicCircle(centre, radius, 9);
  ASSERT_TRUE(ring);
  ASSERT_EQ(ring->GetPartSize(0), 36);
  auto arc = [](Point a, Point b) {
    double la1 = a.Y * M_PI / 180, la2 = b.Y * M_PI / 180, dl = (b.X - a.X) * M_PI / 180;
    return std::acos(std::sin(la1) * std::sin(la2) + std::cos(la1) * std::cos(la2) * std::cos(dl)) * 180 / M_PI;
  };
  for (const auto& p : ring->Parts()[0]) EXPECT_NEAR(arc(centre, p), radius, 1e-9);
  // On a degree map it is wider than tall at this latitude.
  EXPECT_GT(ring->Extent().Width(), 1.35 * ring->Extent().Height());
  EXPECT_EQ(Topology::GeodesicCircle(centre, -1, 9), nullptr);
}

}  // namespace
