/*
 * Opens a raster with one named driver and turns it into a picture with its place on the map.
 * Files without a position, rotated ones and those in projected coordinates are refused before any
 * pixel is read. The bands are then read already shrunk, brought to bytes and combined into one
 * ARGB image. GDAL's messages are collected throughout, and a failure among them rejects the
 * finished picture.
 */
#include "RasterFiles.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Error.h"
#include "GdalStart.h"

namespace MapKit {

namespace {

constexpr int kMaxSide = 4096;

}  // namespace

RasterPicture ReadRasterFile(const std::string& path, const std::string& driver) {
  EnsureGdal();
  QuietGdalErrors quiet;
  // The list ends with null and holds a single name, so GDAL does not try other drivers on the
  // file.
  const char* drivers[] = {driver.c_str(), nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers));
  if (!ds) throw Error(BadFormat, "Cannot open \"" + path + "\" as " + driver + ": " + LastGdalError("unreadable file") + ".");
  double gt[6];
  // The transform 0, 1, 0, 0, 0, 1 is the one GDAL uses for "none", so it counts as missing even
  // when the call succeeds.
  bool georeferenced = ds->GetGeoTransform(gt) == CE_None &&
                       !(gt[0] == 0 && gt[1] == 1 && gt[2] == 0 && gt[3] == 0 && gt[4] == 0 && gt[5] == 1);
  if (!georeferenced)
    throw Error(BadFormat, "\"" + path + "\" has no georeferencing (no world file or embedded coordinates), so it cannot be placed on the map.");
  if (gt[2] != 0 || gt[4] != 0) throw Error(BadFormat, "\"" + path + "\" is rotated; only north-up rasters can be shown.");
  // A file that names no coordinate system passes, and its numbers are taken as degrees.
  if (const auto* srs = ds->GetSpatialRef(); srs && !srs->IsGeographic())
    throw Error(BadFormat, "\"" + path + "\" is not in degrees of longitude and latitude.");
  int w = ds->GetRasterXSize(), h = ds->GetRasterYSize(), bands = ds->GetRasterCount();
  if (w <= 0 || h <= 0 || bands <= 0) throw Error(BadFormat, "\"" + path + "\" holds no picture.");
  // The longer side sets the scale: 10000 x 5000 gives shrink 2.44 and a picture of 4096 x 2048.
  // Smaller rasters keep their size, and a very thin one keeps at least one row or column.
  double shrink = std::max(1.0, std::max(w, h) / static_cast<double>(kMaxSide));
  int bw = std::max(1, static_cast<int>(w / shrink)), bh = std::max(1, static_cast<int>(h / shrink));

  // Read each band as bytes; bands of other types are stretched from their range.
  auto readBand = [&](int index, std::vector<std::uint8_t>& out, std::vector<bool>* nodata) {
    auto* band = ds->GetRasterBand(index);
    std::vector<double> values(static_cast<std::size_t>(bw) * bh);
    // GDAL does the shrinking here, fitting the whole w x h band into the bw x bh buffer.
    if (band->RasterIO(GF_Read, 0, 0, w, h, values.data(), bw, bh, GDT_Float64, 0, 0) != CE_None)
      throw Error(BadFormat, "Cannot read \"" + path + "\": " + LastGdalError("read error") + ".");
    int hasNoData = 0;
    double noData = band->GetNoDataValue(&hasNoData);
    double lo = 0, hi = 255;
    // Byte bands keep their values. Others are stretched between their least and greatest value,
    // leaving out nodata: in a range of 100 to 300, a value of 200 becomes 128.
    if (band->GetRasterDataType() != GDT_Byte) {
      lo = INFINITY, hi = -INFINITY;
      for (double v : values)
        if (!(hasNoData && v == noData) && std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      // A band with one value throughout would otherwise divide by zero below.
      if (!(hi > lo)) hi = lo + 1;
    }
    out.resize(values.size());
    if (nodata) nodata->assign(values.size(), false);
    for (std::size_t i = 0; i < values.size(); ++i) {
      double v = values[i];
      if (nodata && hasNoData && v == noData) (*nodata)[i] = true;
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround((v - lo) / (hi - lo) * 255), 0L, 255L));
    }
    return band;
  };

  QImage image(bw, bh, QImage::Format_ARGB32);
  std::vector<std::uint8_t> r, g, b, a;
  std::vector<bool> empty;
  // Only the first band records nodata, so it alone decides which pixels are transparent.
  auto* first = readBand(1, r, &empty);
  // A palette counts only for a single band, whose bytes are then indexes into it; an index
  // outside the palette is drawn as grey.
  const GDALColorTable* palette = bands == 1 ? first->GetColorTable() : nullptr;
  if (bands >= 3) {
    readBand(2, g, nullptr);
    readBand(3, b, nullptr);
  }
  if (bands >= 4) readBand(4, a, nullptr);
  for (int y = 0; y < bh; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bw; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * bw + x;
      if (empty[i]) {
        line[x] = 0;
      } else if (palette) {
        const GDALColorEntry* e = palette->GetColorEntry(r[i]);
        line[x] = e ? qRgba(e->c1, e->c2, e->c3, e->c4) : qRgb(r[i], r[i], r[i]);
      } else if (bands >= 3) {
        line[x] = qRgba(r[i], g[i], b[i], bands >= 4 ? a[i] : 255);
      } else {
        line[x] = qRgb(r[i], r[i], r[i]);
      }
    }
  }
  if (quiet.Failed()) throw Error(BadFormat, "\"" + path + "\" is damaged: " + quiet.FirstFailure() + ".");
  // The extent comes from the full size w x h, not the shrunk one. gt[5] is negative in the usual
  // top-down raster, so the corners are sorted.
  double x0 = gt[0], y0 = gt[3], x1 = gt[0] + gt[1] * w, y1 = gt[3] + gt[5] * h;
  return {image, Extent::Of(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))};
}

}  // namespace MapKit
