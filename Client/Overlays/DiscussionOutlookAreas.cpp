/*
 * Draws two kinds of storm area, mesoscale discussions and convective outlooks, by one common
 * route. Each pass empties its kind's layers, describes every record it can style as an AreaRecord
 * and hands that to DrawArea, which grows the ring, adds casing and styled area and sets the
 * label. The passes differ only in how they choose style, buffer width, fields and time format. A
 * failure in the buffering leaves through DrawArea and the pass to the caller, so records drawn
 * before it remain and later ones are not reached.
 */
#include "DiscussionOutlookAreas.h"

#include "ClientContext.h"
#include "MD.h"
#include "MDConfig.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/Topology.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Outlook.h"
#include "OutlookConfig.h"
#include "StormLayers.h"
#include "Util.h"

namespace NBRClient::Overlays {
namespace {

using NBRSTManager::MDStormType;
using NBRSTManager::OutlookStormType;

// The record's ring grown outward by `distance` degrees, added to the layer.
std::shared_ptr<MapKit::Shape> BufferedArea(MapKit::VectorLayer& layer, const NBRSTManager::CoordinateList& vertices,
                                            double distance) {
  MapKit::Shape ring(MapKit::XgisShapeTypePolygon);
  ring.Lock(1);
  ring.AddPart();
  // Map points take longitude as X and latitude as Y. The vertices go in as the record lists them,
  // with no closing point added here.
  for (const auto& c : vertices) ring.AddPoint(MapKit::Point{c->Longitude, c->Latitude});
  ring.Unlock();
  auto grown = MapKit::Topology::MakeBuffer(ring, distance, 9);
  // The null result has to be caught before it is dereferenced below; as an error it ends the pass
  // instead of leaving out one record.
  if (!grown) throw Platform::Error(5, "DocumentForm", "Invalid procedure call or argument (no buffered area)");
  return layer.AddShape(*grown, false);
}

// What DrawArea needs to know of one record, whatever its kind. `style` and `vertices` are
// borrowed from the configuration and the record, so an AreaRecord must not outlive either. `name`
// goes into the shape's fields and `typeText` into the visible label; `buffer` is in degrees.
struct AreaRecord {
  std::string layerName;
  const NBRConfig::StormElementConfig* style;
  AreaStyleRule rule;
  std::string index, kind, name, typeText, validFrom, validTo;
  const NBRSTManager::CoordinateList* vertices;
  double buffer;
};

void DrawArea(MapKit::Viewer& gis, const AreaRecord& r) {
  auto layer = StormLayer(gis, r.layerName);
  auto casing = BufferedArea(*layer, *r.vertices, r.buffer);
  // The fields must be on the casing before it is copied below, since the copy takes them along
  // and gets none of its own.
  SetStormFields(*casing, r.index, r.kind, r.name);
  auto area = layer->AddShape(*casing, true);  // the same area and fields, held once
  StyleArea(*layer, *casing, *area, *r.style, r.rule);
  // The two label parts are switched separately, with the type ahead of the times. With both off
  // the area gets an empty label.
  std::string label;
  if (r.style->ShowLabel) label = r.typeText;
  if (r.style->ShowEffectiveTime) AppendLabelLine(label, "Valid " + r.validFrom + " - " + r.validTo);
  area->SetLabel(label);
}

// Returns a reference into the configuration, which must stay alive while the area is drawn. Types
// without a case of their own, among them type 0, fall to the Other style, so unlike an outlook no
// discussion is skipped.
const NBRConfig::StormElementConfig& DiscussionStyle(const NBRConfig::MDConfig& s, MDStormType type) {
  switch (type) {
    case MDStormType::TornadoWatch: return *s.TornadoWatch;
    case MDStormType::SevereWatch: return *s.SevereWatch;
    case MDStormType::SeverePotential: return *s.SeverePotential;
    case MDStormType::HeavyRain: return *s.HeavyRain;
    case MDStormType::HeavySnow: return *s.HeavySnow;
    case MDStormType::FreezingRain: return *s.FreezingRain;
    case MDStormType::MixedPrecip: return *s.MixedPrecip;
    case MDStormType::ConvectiveTrends: return *s.SeverePotential;  // no style of its own
    default: return *s.Other;
  }
}

}  // namespace

void DrawDiscussions(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::MDConfig& styles,
                     const NBRSTManager::MDCollection& WC) {
  WriteLine("Plotting Mesoscale Discussions on \"" + mapTitle + "\"...");
  // These names and the "_MD" plus type number built in the loop have to agree. A new type needs
  // its layer here too, or what it drew in an earlier pass would not be emptied.
  for (const char* name : {"_MD1", "_MD2", "_MD3", "_MD8", "_MD4", "_MD5", "_MD6", "_MD7", "_MD0"})
    PrepareStormLayer(gis, name);
  for (const auto& md : WC) {
    const int type = static_cast<int>(md->MDType);
    AreaRecord r{"_MD" + std::to_string(type),
                 &DiscussionStyle(styles, md->MDType),
                 AreaStyleRule{75, MapKit::XbsFDiagonal, md->MDType == MDStormType::TornadoWatch ? 0.2 : 0.1},
                 md->Index, "MD", "Mesoscale Discussion", md->MDTypeString(),
                 Util::FormatLocalTime(md->TimeIssued), Util::FormatLocalTime(md->TimeExpires),
                 md->CoordinateCollection.get(), 0.35};
    DrawArea(gis, r);
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

void DrawOutlooks(MapKit::Viewer& gis, const std::string& mapTitle, const NBRConfig::OutlookConfig& styles,
                  const NBRSTManager::OutlookCollection& WC) {
  WriteLine("Plotting Convective Outlooks on \"" + mapTitle + "\"...");
  for (const char* name : {"_Outlook4", "_Outlook3", "_Outlook2", "_Outlook1"}) PrepareStormLayer(gis, name);
  for (const auto& o : WC) {
    const NBRConfig::StormElementConfig* style = nullptr;
    // The first value of the style rule: 50 for general and slight risk, raised to 70 for moderate
    // and high.
    int fallback = 50;
    switch (o->OutlookType) {
      case OutlookStormType::General: style = styles.GeneralRisk.get(); break;
      case OutlookStormType::Slight: style = styles.SlightRisk.get(); break;
      case OutlookStormType::Moderate: style = styles.ModerateRisk.get(); fallback = 70; break;
      case OutlookStormType::High: style = styles.HighRisk.get(); fallback = 70; break;
      default: break;
    }
    if (!style) continue;  // an unknown type has no layer; the records after it still draw
    // The type's text serves as both the field name and the label, whereas discussions carry a
    // fixed name. Validity is given with the date here, for discussions as a time only. The ring
    // grows by 0.7 degrees, twice the 0.35 of a discussion.
    AreaRecord r{"_Outlook" + std::to_string(static_cast<int>(o->OutlookType)), style,
                 AreaStyleRule{fallback, MapKit::XbsSolid, 0.1},
                 o->Index, "Outlook", o->OutlookTypeString(), o->OutlookTypeString(),
                 Util::FormatLocalDateTime(o->TimeIssued), Util::FormatLocalDateTime(o->TimeExpires),
                 o->CoordinateCollection.get(), 0.7};
    DrawArea(gis, r);
  }
  gis.Invalidate();
}

}  // namespace NBRClient::Overlays
