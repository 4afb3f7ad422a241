/*
 * Turns each storm cell in view into a group of shapes on one vector layer. DrawStormCells empties
 * the layers, filters the cells and hands the survivors one by one to a single CellDrawing, which
 * adds track, markers and rings as the style switches allow. The layer doubles as the record of
 * occupied ground: a cell is tested against the shapes drawn before it, so the collection's order
 * decides which cells stay. The fields that label each shape need PrepareStormLayer to run first.
 */
#include "StormCells.h"

#include "CellPath.h"
#include "ClientContext.h"
#include "Convert.h"
#include "MapKit/Color.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/Utils.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "StormAttribute.h"
#include "StormAttributesConfig.h"
#include "StormLayers.h"
#include "Util.h"

namespace NBRClient::Overlays {
namespace {

constexpr int kHailGreen = MapKit::Rgb(0, 255, 0);
constexpr int kRed = MapKit::Rgb(255, 0, 0);
constexpr int kYellow = MapKit::Rgb(255, 255, 0);
constexpr double kThinningPixels = 15;
// Both this and the hail limit must be exceeded, not just reached: a shear of 8 is not strong, and
// a POH of 80 keeps the centroid marker.
constexpr double kStrongShear = 8;
constexpr int kHailProbability = 80;

// Negative sizes and widths are pixels, so a marker keeps its screen size at every zoom.
void SetMarker(MapKit::Shape& shape, int style, int size, int color, int outlineColor, int outlineWidth) {
  auto& m = shape.Params().Marker;
  m.Style = style;
  m.Size = size;
  m.Color = color;
  m.OutlineColor = outlineColor;
  m.OutlineWidth = outlineWidth;
}

// A mesocyclone ring: the detection's point grown by its radius. None for a radius of 0.
std::shared_ptr<MapKit::Shape> Ring(MapKit::VectorLayer& layer, const NBRSTManager::Meso& meso) {
  const auto ring = Disc({meso.Longitude, meso.Latitude}, Util::NauticalMilesToDegrees(meso.Radius));
  if (!ring) return nullptr;
  auto shape = layer.AddShape(*ring, false);
  shape->Params().Area.Pattern = MapKit::XbsClear;
  return shape;
}

class CellDrawing {
 public:
  // Dereferences CentroidConfig at once, so it must be set even when no centroid or track is
  // shown.
  CellDrawing(MapKit::VectorLayer& layer, const NBRConfig::StormAttributesConfig& styles)
      : layer_(layer), styles_(styles), centroid_(*styles.CentroidConfig) {}

  void Draw(NBRSTManager::StormAttribute& cell, const MapKit::Point& p0) {
    index_ = cell.Index;
    storm_ = std::to_string(cell.DBZ) + " DBz Storm";
    const auto forecast = ForecastPositions(cell);

    std::shared_ptr<MapKit::Shape> track;
    if (centroid_.ShowTrack) {
      track = layer_.CreateShape(MapKit::XgisShapeTypeArc);
      // The part opened here stays the track's only one; the forecast loop below appends its
      // points to it, so the line starts at the cell itself.
      track->Lock(1);
      track->AddPart();
      track->AddPoint(p0);
      track->Unlock();
      track->Params().Line.Width = -centroid_.LineWidth;
      track->Params().Line.Color = centroid_.Color;
      Fields(*track, storm_);
    }

    // A hail marker takes the centroid's place, ID label included.
    const bool hail = cell.HailSize > 0 && cell.POH > kHailProbability;
    if (centroid_.ShowCentroid && !hail) {
      auto marker = layer_.CreatePoint(p0);
      SetMarker(*marker, MapKit::XgisMarkerStyleDiagCross, -9, centroid_.Color, 0, -1);
      if (centroid_.ShowCellID) marker->Params().Labels.Value = cell.ID;
      Fields(*marker, storm_);
    }
    // Does not depend on ShowCentroid: hail is marked even when centroids are switched off.
    if (hail) {
      const std::string size = Platform::FromDouble(cell.HailSize);
      auto marker = layer_.CreatePoint(p0);
      SetMarker(*marker, MapKit::XgisMarkerStyleTriangleUp, -10, kHailGreen, 0, -1);
      marker->Params().Labels.Value = size + "\" Hail";
      Fields(*marker, storm_ + ", " + size + "\" Max Hail");
    }

    if (centroid_.ShowTrack) {
      MapKit::DrawParams style;
      SetMarkerStyle(style);
      for (const auto& position : forecast) {
        // A missing position is left out and the track runs straight on: with the second of three
        // missing, it goes from the cell to the first and then the third.
        if (!position) continue;
        auto marker = layer_.CreatePoint(*position);
        marker->Params().Assign_(style);
        Fields(*marker, storm_);
        track->Lock(1);
        track->AddPoint(marker->PointOnShape());
        track->Unlock();
      }
    }

    if (styles_.TVSConfig->ShowIcon) {
      for (const auto& tvs : *cell.TVSCollection()) {
        const std::string shear = Util::FormatMsAsKnots(tvs->MaxShear);
        auto marker = layer_.CreatePoint({tvs->Longitude, tvs->Latitude});
        SetMarker(*marker, MapKit::XgisMarkerStyleTriangleDown, -17, kRed, kWhite, -2);
        // The carriage return puts the shear on a second label line.
        marker->Params().Labels.Value = tvs->Feature + "\r" + shear;
        Fields(*marker, "Tornado Vortex Signature (" + tvs->Feature + "), " + shear + " Shear");
      }
    }

    if (styles_.MesoConfig->ShowIcon) {
      for (const auto& meso : *cell.MesoCollection()) {
        if (meso->Feature == "UNC SHR") continue;
        const bool strong = meso->Shear > kStrongShear;
        const std::string shear = Util::FormatMsAsKnots(Platform::ToInteger(meso->Shear));
        const std::string name = "Mesocyclone (" + meso->Feature + "), " + shear + " Shear";
        // Two equal rings make one cased line: the wider one goes in first and shows on both sides
        // of the yellow one. Strong shear gives 6 pixels of red under 2 of yellow, so 2 red pixels
        // on each side; otherwise 5 black under 3 yellow leave 1.
        auto lower = Ring(layer_, *meso);
        if (!lower) continue;  // no radius: nothing to ring
        lower->Params().Area.OutlineColor = strong ? kRed : 0;
        lower->Params().Area.OutlineWidth = strong ? -6 : -5;
        Fields(*lower, name);
        // Needs no null check of its own, because the same detection has just produced the lower
        // ring.
        auto upper = Ring(layer_, *meso);
        auto& area = upper->Params().Area;
        area.OutlineColor = kYellow;
        area.OutlineWidth = strong ? -2 : -3;
        auto& labels = upper->Params().Labels;
        labels.Alignment = MapKit::XgisLabelAlignmentCenter;
        labels.Position = MapKit::XgisLabelPositionDownLeft;
        // Only the upper ring is labelled, so the text appears once. A strong detection shows
        // "(Strong)" where the others show the cell's update time on a third line.
        labels.Value = strong ? meso->Feature + "\r" + shear + " (Strong)"
                              : meso->Feature + "\r" + shear + "\r" + Util::FormatLocalTime(cell.LastUpdated);
        Fields(*upper, name);
      }
    }
  }

 private:
  void Fields(MapKit::Shape& shape, const std::string& name) const { SetStormFields(shape, index_, "SA", name); }

  // Starts from the layer's parameters, so settings not named here keep the layer's values.
  void SetMarkerStyle(MapKit::DrawParams& style) const {
    style = layer_.Params();
    style.Marker.Style = MapKit::XgisMarkerStyleCircle;
    style.Marker.Size = -6;
    style.Marker.Color = centroid_.Color;
    style.Marker.OutlineColor = 0;
    style.Marker.OutlineWidth = 1;
  }

  MapKit::VectorLayer& layer_;
  const NBRConfig::StormAttributesConfig& styles_;
  // Refers into the styles passed to the constructor, which must outlive this object.
  const NBRConfig::CentroidConfig& centroid_;
  // Belongs, like storm_, to the cell being drawn; Draw sets both before its first call to Fields.
  std::string index_;
  std::string storm_;
};

}  // namespace

void DrawStormCells(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::StormAttributesConfig& styles,
                    const NBRSTManager::StormAttributeCollection& WC, const std::string& selectedKey,
                    const std::function<void(const std::shared_ptr<NBRSTManager::StormAttribute>&)>& drawPath) {
  const auto path = gis.GetVector("_SAPath");
  if (!path) return;
  // Cleared on every pass, so no old path remains when the selected cell has left the view or the
  // collection.
  path->RevertAll();
  const auto layer = gis.GetVector("_SA");
  if (!layer) return;
  PrepareStormLayer(gis, "_SA");
  WriteLine("Plotting Storm Attributes on \"" + mapTitle + "\"...");

  const MapKit::Extent view = gis.VisibleExtent();
  // Pixels divided by the zoom give map units: at a zoom of 300, 15 pixels are 0.05.
  const double precision = kThinningPixels / gis.Zoom();
  CellDrawing drawing(*layer, styles);
  for (const auto& cell : WC) {
    // Both coordinates must be zero to skip a cell; one lying on the equator or the prime meridian
    // alone still draws.
    if (cell->Latitude == 0 && cell->Longitude == 0) continue;
    const MapKit::Point p0{cell->Longitude, cell->Latitude};
    if (!MapKit::Utils::GisIsPointInsideExtent(p0, view)) continue;
    // The first cell of a neighbourhood wins; the selected one always draws.
    const bool selected = CellKey(*cell) == selectedKey;
    // Locate sees everything drawn so far, so an earlier cell's track, forecast marker or ring can
    // also hide this one.
    if (!selected && layer->Locate(p0, precision)) continue;
    drawing.Draw(*cell, p0);
    if (selected) drawPath(cell);
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

}  // namespace NBRClient::Overlays
