#pragma once
// A map point: X is the longitude and Y the latitude, in degrees.
namespace MapKit {

struct Point {
  double X = 0;
  double Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace MapKit
