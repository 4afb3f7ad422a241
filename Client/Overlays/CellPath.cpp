/*
 * Draws the projected path of one storm cell into the layer _SAPath. DrawCellPath turns the
 * forecast positions into discs around the cell, cuts a wedge along the cell's course with each
 * disc and colours every cut by its position number. A cell without a first forecast position gets
 * one small disc instead. Time labels and the attribute label are added after the bands, the
 * latter at the last position reached. The functions that work out positions, colour index, key
 * and label text touch no layer and keep no state, so they can be used on their own.
 */
#include "CellPath.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ClientContext.h"
#include "Convert.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/Topology.h"
#include "MapKit/Utils.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "StormAttribute.h"
#include "StormLayers.h"
#include "Util.h"

namespace NBRClient::Overlays {
namespace {

constexpr double kMinutesPerDay = 1440;
constexpr double kConeHalfAngle = 15;  // degrees either side of the cell's course
constexpr double kBandWidening = 0.01;
constexpr double kSingleDiscRadius = 0.03;

// The fallback serves twice: as the text handed to the setting when nothing is stored, and as the
// result when reading or converting throws. A bad value therefore cannot stop the path from being
// drawn.
bool Switch(const std::function<std::string(const char*, const char*)>& setting, const char* key, bool fallback) {
  try {
    return Platform::ToBoolean(setting(key, fallback ? "1" : "0"));
  } catch (...) {
    return fallback;
  }
}

void AddBand(MapKit::VectorLayer& layer, const MapKit::Shape& area, std::int32_t color) {
  auto band = layer.AddShape(area, false);
  band->Params().Area.Color = color;
  band->Params().Area.OutlineWidth = -3;
}

// A point that shows only its label.
void AddTimeLabel(MapKit::VectorLayer& layer, const MapKit::Point& at, const std::string& text) {
  auto label = layer.CreatePoint(at);
  label->Params().Marker.Size = 0;
  label->Params().Labels.Value = text;
}

}  // namespace

int BandColorIndex(int dbz, int position) {
  // Rounding down rather than towards zero puts -3 dBZ at step -1, which the clamp then lifts to
  // 0. A cell of 52 dBZ starts at step 10 for position 1 and reaches 7 at position 4; one of 90
  // dBZ gives 18 and is held at 16, the table's last index.
  const int step = static_cast<int>(std::floor(dbz / 5.0)) - (position - 1);
  return std::clamp(step, 0, 16);
}

std::string CellKey(const NBRSTManager::StormAttribute& cell) { return cell.Station + ":" + cell.ID; }

std::array<std::optional<MapKit::Point>, 4> ForecastPositions(const NBRSTManager::StormAttribute& cell) {
  const std::array<std::pair<double, double>, 4> given{{{cell.Longitude1, cell.Latitude1},
                                                        {cell.Longitude2, cell.Latitude2},
                                                        {cell.Longitude3, cell.Latitude3},
                                                        {cell.Longitude4, cell.Latitude4}}};
  std::array<std::optional<MapKit::Point>, 4> positions;
  // A missing position leaves its slot empty instead of moving the later ones up, because the slot
  // number also decides the band's colour and the forecast time.
  for (std::size_t i = 0; i < given.size(); ++i)
    if (given[i].first != 0 && given[i].second != 0) positions[i] = MapKit::Point{given[i].first, given[i].second};
  return positions;
}

PathLabels PathLabels::Read(const std::function<std::string(const char*, const char*)>& setting) {
  PathLabels l;
  l.Times = Switch(setting, "STSAPathTimesCheck", l.Times);
  l.Dbz = Switch(setting, "STSAPathDbzCheck", l.Dbz);
  l.Speed = Switch(setting, "STSAPathSpeedCheck", l.Speed);
  l.Tops = Switch(setting, "STSAPathTopsCheck", l.Tops);
  l.VILs = Switch(setting, "STSAPathVILsCheck", l.VILs);
  return l;
}

// The reflectivity line appears whenever it is switched on, even at 0, while the other items also
// need a value above 0. Each line but the VIL one brings its own carriage return, so the last one
// is removed when no VIL follows: 55 dBZ and 30 mph alone give "55dbz\r30mph".
std::string PathAttributeText(const NBRSTManager::StormAttribute& cell, const PathLabels& labels) {
  std::string text;
  if (labels.Dbz) text += std::to_string(cell.DBZ) + "dbz\r";
  if (labels.Speed && cell.Speed > 0) text += std::to_string(cell.Speed) + "mph\r";
  if (labels.Tops && cell.CellTops > 0) text += Platform::FromDouble(cell.CellTops) + "k Tops\r";
  if (labels.VILs && cell.VIL > 0) text += std::to_string(cell.VIL) + " VILs";
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

void DrawCellPath(MapKit::Viewer& gis, const DBZColorTable& colors, const PathLabels& labels,
                  const NBRSTManager::StormAttribute& cell, std::string& selectedKey) {
  // Names the stage under way for the handler at the end, so it must be set before the calls it
  // stands for.
  const char* step = "Reverting layer";
  try {
    const auto layer = gis.GetVector("_SAPath");
    if (!layer) return;
    layer->RevertAll();
    const MapKit::Point p0{cell.Longitude, cell.Latitude};

    step = "Creating circles";
    selectedKey = CellKey(cell);
    const auto forecast = ForecastPositions(cell);
    MapKit::Point last = p0;
    // The first position alone decides between wedge and single disc. A cell that has position 2
    // but not position 1 takes the single disc, and `last` then stays at the cell.
    if (forecast[0]) {
      // Discs from the cell out to each forecast position.
      std::array<std::shared_ptr<MapKit::Shape>, 4> discs;
      // Walking the slots in order leaves `last` at the highest numbered position given, which
      // sets the wedge's course and length and later the place of the attribute label.
      for (std::size_t i = 0; i < forecast.size(); ++i) {
        if (!forecast[i]) continue;
        discs[i] = Disc(p0, MapKit::Utils::GisLineLength(p0, *forecast[i]));
        last = *forecast[i];
      }

      // A wedge of twice the way to the last position along the cell's course.
      step = "Creating path lines";
      // The wedge's sides are twice as long as the way to the last position so that its straight
      // far side clears that position's disc. In flat reckoning, with d = 1 that side lies 2 * cos
      // 15° = 1.93 from the cell, beyond the radius of 1, and the band ends in the disc's arc.
      const double d = MapKit::Utils::GisLineLength(p0, last);
      const double bearing = Util::GetBearing({p0.X, p0.Y}, {last.X, last.Y});
      const auto left = Util::GetCoordsBearing(static_cast<float>(p0.Y), static_cast<float>(p0.X), 2 * d, bearing - kConeHalfAngle);
      const auto right = Util::GetCoordsBearing(static_cast<float>(p0.Y), static_cast<float>(p0.X), 2 * d, bearing + kConeHalfAngle);
      MapKit::Shape cone(MapKit::XgisShapeTypePolygon);
      cone.Lock(2);
      cone.AddPart();
      // GetCoordsBearing takes and returns latitude first, whereas a map point wants longitude as
      // X, hence the swapped indices.
      cone.AddPoint({left[1], left[0]});
      cone.AddPoint(p0);
      cone.AddPoint({right[1], right[0]});
      cone.Unlock();

      // The wedge cut at each disc, outermost first so that nearer bands lie on top.
      step = "Creating path segments";
      for (int i = 4; i >= 1; --i) {
        const auto& disc = discs[static_cast<std::size_t>(i - 1)];
        if (!disc) continue;
        // The part of the wedge inside the disc, taken as one intersection: the cone minus
        // (the cone minus the disc) leaves slivers along the wedge's sides in floating point.
        const auto sector = MapKit::Topology::CombineShapes(cone, *disc, MapKit::XgisCombineIntersection);
        if (!sector) continue;
        const auto band = MapKit::Topology::MakeBuffer(*sector, kBandWidening, 9);
        // Each band is a whole sector starting at the cell, not a ring. Only its outer part stays
        // visible once the nearer bands are added over it, so the order of the loop matters to the
        // colours seen.
        if (band) AddBand(*layer, *band, colors[static_cast<std::size_t>(BandColorIndex(cell.DBZ, i))]);
      }
    } else {
      const auto disc = Disc(p0, kSingleDiscRadius);
      // With no forecast to reach, the disc takes the colour of position 1, the cell's own step
      // without any reduction.
      if (disc) AddBand(*layer, *disc, colors[static_cast<std::size_t>(BandColorIndex(cell.DBZ, 1))]);
      gis.InvalidateExtent(gis.VisibleExtent());
    }

    if (labels.Times) {
      step = "Adding Path Times";
      AddTimeLabel(*layer, p0, Util::FormatLocalTime(cell.LastUpdated));
      // Times are counted in days, and position i + 1 lies 15 minutes further on for each step:
      // the fourth adds 60 / 1440, about 0.0417 of a day. Empty slots are passed over without
      // shifting the times of later ones.
      for (std::size_t i = 0; i < forecast.size(); ++i)
        if (forecast[i])
          AddTimeLabel(*layer, *forecast[i],
                       Util::FormatLocalTime(cell.LastUpdated + 15.0 * static_cast<double>(i + 1) / kMinutesPerDay));
    }

    step = "Adding additional attributes";
    // Made even when the text turns out empty. Without a first forecast position `last` is the
    // cell itself, so the label stands there.
    auto attributes = layer->CreatePoint(last);
    auto& params = attributes->Params();
    params.Marker.Size = -14;
    params.Marker.Pattern = MapKit::XbsClear;
    params.Labels.Alignment = MapKit::XgisLabelAlignmentLeftJustify;
    params.Labels.Position = MapKit::XgisLabelPositionUpRight;
    params.Labels.Value = PathAttributeText(cell, labels);

    gis.InvalidateExtent(gis.VisibleExtent());
  } catch (...) {
    ReportCaught(std::string("DocumentForm:DrawSAPath:") + step);
  }
}

}  // namespace NBRClient::Overlays
