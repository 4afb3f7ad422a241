// Feeds arbitrary bytes to the shapefile reader that needs no GDAL. The input is one flag byte
// (1: a UTF-8 .cpg, 2: a geographic .prj, 4: a .prj of the bytes after the flags), the .shp
// and .shx lengths (32 bits, little endian), then the .shp, the .shx and the .dbf. Every
// outcome must be a layer, a refusal over the limits (MapKit::Error) or "left to GDAL".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Error.h"
#include "ShapefileReader.h"

namespace {

std::uint32_t Length(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::uint8_t flags = data[0];
  std::string_view rest = all.substr(9);
  const std::size_t shpLength = std::min<std::size_t>(Length(data + 1), rest.size());
  const std::string_view shp = rest.substr(0, shpLength);
  rest.remove_prefix(shpLength);
  const std::size_t shxLength = std::min<std::size_t>(Length(data + 5), rest.size());
  MapKit::ShapefileFiles files{shp, rest.substr(0, shxLength), rest.substr(shxLength), {}, {}, false};
  if (flags & 1) files.Cpg = "UTF-8";
  if (flags & 2)
    files.Prj =
        R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";
  if (flags & 4) files.Prj = files.Dbf;
  MapKit::VectorLayer layer;
  try {
    if (!MapKit::ReadPlainShapefile(layer, files, "fuzz.shp", {10'000, 100'000})) {
      if (!layer.Fields().empty() || !layer.Shapes().empty()) __builtin_trap();  // a declined file leaves no trace
      return 0;
    }
  } catch (const MapKit::Error& e) {
    if (e.Number() != MapKit::TooLarge) __builtin_trap();
    return 0;
  }
  for (const auto& s : layer.Shapes())
    for (const auto& part : s->Parts())
      for (const auto& p : part)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) __builtin_trap();
  return 0;
}
