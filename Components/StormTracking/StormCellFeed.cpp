// The storm-cell loader: radar stations as the root's children, their cells as records,
// each cell with its mesocyclone and vortex signature detections.
#include "LoaderFrame.h"
#include "StormTrackingManager.h"

namespace NBRSTManager {

namespace {

const FeedLayout kStormCellFeed{"lastupdated", false, RecordWalk::StationElements, "NBRSTManager:LoadSA",
                                "Error while loading Storm Attributes: ", kStormCellsBound};

// The first child element of that name; a cell's other children are passed over.
pugi::xml_node FirstNamed(const pugi::xml_node& cell, std::string_view name) {
  // The name must match exactly, case included. The search stops at the first match, so a second
  // list of the same name in one cell is not read.
  for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && name == child.name()) return child;
  // An empty node tests false, which is how ReadCell knows that the cell has no such list.
  return {};
}

void ReadMesos(const pugi::xml_node& list, MesoCollection& mesos) {
  for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
    if (!detail::IsElement(node)) continue;
    const FeedElement e(node);
    // A detection without a position and radius cannot be drawn: it is dropped.
    const auto latitude = e.Present("latitude"), longitude = e.Present("longitude"), radius = e.Present("radius");
    // Tested before anything is converted or allocated, so a dropped detection leaves no trace in
    // the collection.
    if (!latitude || !longitude || !radius) continue;
    auto meso = std::make_shared<Meso>();
    meso->Latitude = FeedElement::ToDouble("attribute", "latitude", *latitude);
    meso->Longitude = FeedElement::ToDouble("attribute", "longitude", *longitude);
    meso->Radius = FeedElement::ToDouble("attribute", "radius", *radius);
    if (const auto feature = e.Present("feature")) meso->Feature = Platform::ToUpperAscii(*feature);
    e.Optional("base", meso->MesoBase);
    e.Optional("top", meso->MesoTop);
    e.Optional("height", meso->Height);
    e.Optional("elevation", meso->Elevation);
    e.Optional("shear", meso->Shear);
    mesos.Add(std::move(meso));
  }
}

void ReadTVSs(const pugi::xml_node& list, TVSCollection& tvss) {
  for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
    if (!detail::IsElement(node)) continue;
    const FeedElement e(node);
    // Made before the position is looked at, because the record is added either way.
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
    // Stands outside the position test on purpose: moving it inside would change the number of
    // detections a cell reports.
    tvss.Add(std::move(tvs));
  }
}

// A radar station's values, read once for all its cells.
struct StationValues {
  // The station whose values are held now. It starts empty, so the first cell always causes a
  // read.
  pugi::xml_node node;
  std::string id;
  Platform::Date update = 0;

  void Read(const pugi::xml_node& station) {
    // Cells of one station follow each other in the walk, so the same parent as last time means
    // that id and update still hold.
    if (station == node) return;
    const FeedElement e(station);
    id = e.Text("id");
    const auto text = e.Present("update");
    // Falls back to 0 explicitly; otherwise a station without an update would keep the time of the
    // station before it.
    update = text ? FeedElement::ToDate("attribute", "update", *text) : 0;
    // Set last, so that a conversion that throws does not leave the station marked as read.
    node = station;
  }
};

bool ReadCell(const pugi::xml_node& node, const RecordContext& context, StormAttribute& cell, StationValues& station) {
  const FeedElement e(node);
  // Has to come before the copies of id and update below, which would otherwise be those of the
  // previous station.
  station.Read(context.parent);
  cell.Station = station.id;
  cell.ID = e.Text("id");
  cell.LastUpdated = station.update;
  e.Optional("mph", cell.Speed);
  e.Optional("dir", cell.Direction);
  e.Optional("lat", cell.Latitude);
  e.Optional("lon", cell.Longitude);
  struct Forecast {
    const char *lat, *lon;
    double *latitude, *longitude;
  } const forecasts[] = {{"lat1", "lon1", &cell.Latitude1, &cell.Longitude1},
                         {"lat2", "lon2", &cell.Latitude2, &cell.Longitude2},
                         {"lat3", "lon3", &cell.Latitude3, &cell.Longitude3},
                         {"lat4", "lon4", &cell.Latitude4, &cell.Longitude4}};
  // The latitude decides whether a position is read at all. With lat1 and lat3 given but no lat2,
  // slots 1 and 3 are filled and slot 2 stays at 0, 0, which CellCentre later passes over.
  for (const Forecast& f : forecasts) {
    const auto latitude = e.Present(f.lat);
    if (!latitude) continue;
    *f.latitude = FeedElement::ToDouble("attribute", f.lat, *latitude);
    *f.longitude = e.Double(f.lon);
  }
  e.Optional("dbz", cell.DBZ);
  cell.POSH = e.Integer("posh");
  cell.POH = e.Integer("poh");
  e.Optional("hailsize", cell.HailSize);
  e.Optional("vil", cell.VIL);
  e.Optional("celltop", cell.CellTops);
  e.Optional("cellheight", cell.CellHeight);

  // The get creates the collection, so it is called only when the list element exists; a cell
  // without one stays free of the allocation.
  if (const auto mesos = FirstNamed(node, "MesoCollection")) ReadMesos(mesos, *cell.MesoCollection());
  if (const auto tvss = FirstNamed(node, "TVSCollection")) ReadTVSs(tvss, *cell.TVSCollection());
  // No cell is dropped, not even one without a position.
  return true;
}

}  // namespace

void StormTrackingManager::LoadStormAttributes(const std::string& File) {
  // Lives for one load and is shared by all calls of the reader below. It must not outlast the
  // load, since it holds a node of that feed's document.
  StationValues station;
  auto loaded = LoadFeed<StormAttribute>(File, kStormCellFeed, [&station](const pugi::xml_node& node, const RecordContext& context, StormAttribute& cell) {
    return ReadCell(node, context, cell, station);
  });
  PutInPlace(cells_, std::move(loaded), OnStormAttributesUpdate);
}

}  // namespace NBRSTManager
