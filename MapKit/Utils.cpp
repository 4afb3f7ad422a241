/*
 * Takes the hypotenuse of the coordinate differences: (0,0) to (3,4) gives 5.
 */
#include "Utils.h"

#include <cmath>

namespace MapKit {

double Utils::GisLineLength(const Point& a, const Point& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

}  // namespace MapKit
