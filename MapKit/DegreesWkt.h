#pragma once
// Whether a coordinate system text (.prj) says plain longitude and latitude in degrees on
// WGS 84 or its twin GRS 80 (NAD 83), which GDAL leaves untransformed.
#include <string_view>

namespace MapKit {

// True only for one whole, well-formed GEOGCS[...] of the usual form: a named datum on the
// WGS 84 or GRS 80 spheroid, the Greenwich meridian at 0, the degree as unit, optional EPSG
// authorities, nothing after it. Anything else (other datums, axes, shifts, damage) is false.
bool IsDegreesWkt(std::string_view wkt);

}  // namespace MapKit
