// The storm-cell loader: radar stations as the root's children, their cells as records,
// each cell with its mesocyclone and vortex signature detections.
#include "LoaderFrame.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kStormCellFeed{"lastupdated", false, RecordWalk::StationElements, "NBRSTManager:LoadSA",
                                "Error while loading Storm Attributes: "};

template <typename T>
void Optional(const FeedElement& e, const char* name, T& member) {
  if (!e.Has(name)) return;
  if constexpr (std::is_same_v<T, double>) member = e.Double(name);
  else member = e.Integer(name);
}

// The first child element of that name; a cell's other children are passed over.
Platform::XmlNode FirstNamed(const Platform::XmlNode& cell, const char* name) {
  for (const Platform::XmlNode& child : cell.ChildNodes())
    if (child.IsElement() && child.Name() == name) return child;
  return {};
}

void ReadMesos(const Platform::XmlNode& list, MesoCollection& mesos) {
  for (const Platform::XmlNode& node : list.ChildNodes()) {
    if (!detail::IsElement(node)) continue;
    const FeedElement e(node);
    // A detection without a position and radius cannot be drawn: it is dropped.
    if (!e.Has("latitude") || !e.Has("longitude") || !e.Has("radius")) continue;
    auto meso = std::make_shared<Meso>();
    meso->Latitude = e.Double("latitude");
    meso->Longitude = e.Double("longitude");
    meso->Radius = e.Double("radius");
    if (e.Has("feature")) meso->Feature = Platform::ToUpperAscii(e.Text("feature"));
    Optional(e, "base", meso->MesoBase);
    Optional(e, "top", meso->MesoTop);
    Optional(e, "height", meso->Height);
    Optional(e, "elevation", meso->Elevation);
    Optional(e, "shear", meso->Shear);
    mesos.Add(std::move(meso));
  }
}

void ReadTVSs(const Platform::XmlNode& list, TVSCollection& tvss) {
  for (const Platform::XmlNode& node : list.ChildNodes()) {
    if (!detail::IsElement(node)) continue;
    const FeedElement e(node);
    auto tvs = std::make_shared<TVS>();
    // Without a position the detection still counts, with every value 0.
    if (e.Has("latitude") && e.Has("longitude")) {
      tvs->Feature = Platform::ToUpperAscii(e.Text("feature"));
      tvs->Latitude = e.Double("latitude");
      tvs->Longitude = e.Double("longitude");
      tvs->Depth = e.Double("depth");
      tvs->TVSBase = e.Double("base");
      tvs->TVSTop = e.Double("top");
      tvs->MaxShearHeight = e.Double("maxshearheight");
      tvs->AverageDV = e.Integer("avgdv");
      tvs->LowerLevelDV = e.Integer("lldv");
      tvs->MaxDV = e.Integer("maxdv");
      tvs->MaxDVHeight = e.Double("maxdvheight");
      tvs->MaxShear = e.Integer("maxshear");
    }
    tvss.Add(std::move(tvs));
  }
}

std::shared_ptr<StormAttribute> ReadCell(const Platform::XmlNode& node, RecordContext context) {
  const FeedElement station(context.parent), e(node);
  auto cell = std::make_shared<StormAttribute>();
  cell->Index = std::move(context.index);
  cell->Station = station.Text("id");
  cell->ID = e.Text("id");
  if (station.Has("update")) cell->LastUpdated = station.DateTime("update");
  Optional(e, "mph", cell->Speed);
  Optional(e, "dir", cell->Direction);
  Optional(e, "lat", cell->Latitude);
  Optional(e, "lon", cell->Longitude);
  struct Forecast {
    const char *lat, *lon;
    double *latitude, *longitude;
  } const forecasts[] = {{"lat1", "lon1", &cell->Latitude1, &cell->Longitude1},
                         {"lat2", "lon2", &cell->Latitude2, &cell->Longitude2},
                         {"lat3", "lon3", &cell->Latitude3, &cell->Longitude3},
                         {"lat4", "lon4", &cell->Latitude4, &cell->Longitude4}};
  for (const Forecast& f : forecasts) {
    if (!e.Has(f.lat)) continue;
    *f.latitude = e.Double(f.lat);
    *f.longitude = e.Double(f.lon);
  }
  Optional(e, "dbz", cell->DBZ);
  cell->POSH = e.Integer("posh");
  cell->POH = e.Integer("poh");
  Optional(e, "hailsize", cell->HailSize);
  Optional(e, "vil", cell->VIL);
  Optional(e, "celltop", cell->CellTops);
  Optional(e, "cellheight", cell->CellHeight);

  if (const auto mesos = FirstNamed(node, "MesoCollection")) ReadMesos(mesos, *cell->MesoCollection());
  if (const auto tvss = FirstNamed(node, "TVSCollection")) ReadTVSs(tvss, *cell->TVSCollection());
  return cell;
}

}  // namespace

void StormTrackingManager::LoadStormAttributes(const std::string& File) {
  auto loaded = LoadFeed<StormAttribute>(File, kStormCellFeed, ReadCell);
  cells_ = loaded;
  OnStormAttributesUpdate.Raise(loaded);
}

}  // namespace NBRSTManager
