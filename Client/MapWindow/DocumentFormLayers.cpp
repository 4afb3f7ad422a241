// The fixed stack of overlay layers of a map window: the layers the storm overlays draw into
// (they look them up by name, so every name must exist), the distance and GPS layers, the
// perimeter and custom layers at their places, the base image's place among them, and each
// family's stored visibility.
#include "AppName.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "Error.h"
#include "SettingsStore.h"
#include "SymbolList.h"
#include "VectorLayer.h"
#include "Viewer.h"

#include "ClientContext.h"

namespace NBRClient {

namespace {


// One row of the layer table: what it sets of the labels and the layer.
struct LayerStyle {
  const char* fontName = nullptr;  // nullptr: the kit's default
  int fontSize = 0;
  int bold = -1;    // -1 not set, 0 off, 1 on
  int italic = -1;  // -1 not set
  int labelColor = -1;  // -1 not set
  int position = 0;
  int alignment = 0;
  int transparency = -1;  // -1 not set
  bool incrementalPaintOff = true;
  const char* visibility = nullptr;  // the LayerSettings value, or nullptr
  bool visibleByDefault = false;
};

}  // namespace

bool DocumentForm::StoredLayerVisibility(const char* key, bool fallback) {
  const std::string text = Platform::DefaultSettingsStore().Get(kApp, "LayerSettings", key, fallback ? "True" : "False");
  try {
    return Platform::ToBoolean(text);
  } catch (...) {
    return fallback;
  }
}

// The fixed layer of that name, created empty and added on top when the viewer lacks it.
static std::shared_ptr<MapKit::VectorLayer> FixedLayer(MapKit::Viewer& gis, const std::string& name,
                                                       const LayerStyle& style) {
  std::shared_ptr<MapKit::VectorLayer> layer;
  if (const auto existing = gis.Get(name)) {
    layer = std::dynamic_pointer_cast<MapKit::VectorLayer>(existing);
    if (!layer) Platform::Raise(13, "DocumentForm:LoadAllLayers", "Type mismatch: the layer \"" + name + "\" holds no shapes");
  } else {
    layer = std::make_shared<MapKit::VectorLayer>();
    layer->SetName(name);
    gis.Add(layer);
  }
  MapKit::LabelParams& labels = layer->Params().Labels;
  labels.Pattern = MapKit::XbsClear;
  labels.OutlineWidth = 0;
  labels.FontColor = 16777215;
  labels.Width = -10000;
  labels.Height = -10000;
  if (style.fontName) labels.Font.Name = style.fontName;
  if (style.fontSize) labels.Font.Size = style.fontSize;
  if (style.bold >= 0) labels.Font.Bold = style.bold == 1;
  if (style.italic >= 0) labels.Font.Italic = style.italic == 1;
  if (style.labelColor >= 0) labels.Color = style.labelColor;
  labels.Position = style.position;
  labels.Alignment = style.alignment;
  if (style.transparency >= 0) layer->Params().Transparency = style.transparency;
  if (style.incrementalPaintOff) layer->SetIncrementalPaint(false);
  if (style.visibility) layer->SetActive(DocumentForm::StoredLayerVisibility(style.visibility, style.visibleByDefault));
  return layer;
}

void DocumentForm::PlaceOverOutlooks(MapKit::Layer& picture) {
  if (const auto outlook4 = GIS->Get("_Outlook4")) GIS->Layers().PlaceAbove(picture, *outlook4);
}

void DocumentForm::LoadAllLayers() {
  try {
    WriteLine("Generating Storm Tracking Layers...");
    MapKit::Viewer& gis = *GIS;

    const LayerStyle outlook{"Arial Black", 9, -1, -1, -1, 16, 2, -1, true, "_Outlook", false};
    for (const char* name : {"_Outlook1", "_Outlook2", "_Outlook3", "_Outlook4"}) FixedLayer(gis, name, outlook);

    const auto image = gis.Get("Image1");
    if (!image) Platform::Raise(91, "DocumentForm:LoadAllLayers", "Object variable or With block variable not set: no layer \"Image1\"");
    PlaceOverOutlooks(*image);
    image->SetIncrementalPaint(true);

    LoadPerimeterLayers();

    const LayerStyle md{nullptr, 8, 1, -1, -1, 16, 2, -1, true, "_MD", false};
    for (const char* name : {"_MD0", "_MD7", "_MD6", "_MD5", "_MD4", "_MD8", "_MD3", "_MD2", "_MD1"})
      FixedLayer(gis, name, md);

    LoadCustomLayers();

    const LayerStyle watch{nullptr, 9, 1, 1, -1, 16, 2, -1, true, "_Watch", false};
    for (const char* name : {"_Watch3", "_Watch2", "_Watch1"}) FixedLayer(gis, name, watch);
    const LayerStyle warning{nullptr, 8, 1, -1, -1, 256, 1, -1, true, "_Warning", false};
    for (const char* name : {"_Warning3", "_Warning2", "_Warning1"}) FixedLayer(gis, name, warning);
    FixedLayer(gis, "_Report", {nullptr, 7, 0, -1, 8421504, 32, 1, -1, true, "_Report", false});
    FixedLayer(gis, "_METAR", {nullptr, 7, -1, -1, 0, 16, 2, -1, true, "_METAR", false});
    FixedLayer(gis, "_SA", {nullptr, 8, 1, -1, 0, 128, 2, -1, true, "_SA", false});
    FixedLayer(gis, "_SAPath", {"Courier New", 8, 0, -1, 0, 128, 2, 50, true, "_SA", false});
    FixedLayer(gis, "_PosTrack", {"Comic Sans", 8, 1, -1, 16711680, 32, 1, -1, false, "_PosTrack", false});

    const auto measure = FixedLayer(gis, "_Measure", {"Comic Sans", 9, 1, -1, 0, 32, 1, -1, false, nullptr, false});
    MapKit::MarkerParams& marker = measure->Params().Marker;
    marker.Style = MapKit::XgisMarkerStyleCircle;
    marker.Size = -12;
    marker.Color = 65280;
    marker.OutlineColor = 16777215;
    marker.OutlineWidth = -2;
    MapKit::LineParams& line = measure->Params().Line;
    line.Style = MapKit::XpsDash;
    line.Width = -2;
    line.Color = 0;
    line.OutlineColor = 16777215;
    line.OutlineWidth = -1;

    const bool gpsExisted = gis.Get("_GPS") != nullptr;
    const auto gps = FixedLayer(gis, "_GPS", {nullptr, 8, 1, -1, 0, 128, 2, 75, true, "_GPS", true});
    if (gpsExisted) gps->RevertAll();

    // The own position: an arrow over its black shadow, a ring over its black shadow.
    const std::string symbolPath = (host_.ProgramFolder / "Symbols" / "gps.cgm").string();
    const auto arrow = [&](int color, int size) {
      auto shape = gps->CreateShape(MapKit::XgisShapeTypePoint);
      shape->Params().Marker.Symbol = MapKit::SymbolList::Shared().Prepare(symbolPath);
      shape->Params().Marker.Color = color;
      shape->Params().Marker.Size = size;
      return shape->Uid();
    };
    const auto ring = [&](int color, int width) {
      auto shape = gps->CreateShape(MapKit::XgisShapeTypePoint);
      MapKit::MarkerParams& m = shape->Params().Marker;
      m.Style = MapKit::XgisMarkerStyleCircle;
      m.Size = -40;
      m.Pattern = MapKit::XbsClear;
      m.OutlineColor = color;
      m.OutlineWidth = width;
      return shape->Uid();
    };
    mGPSArrowShadowUid = arrow(0, -28);
    mGPSArrowUid = arrow(65280, -22);
    mGPSRingShadowUid = ring(0, -4);
    mGPSRingUid = ring(65280, -2);
    mGPSCenterBox = {std::make_shared<NBRSTManager::Coordinate>(), std::make_shared<NBRSTManager::Coordinate>()};
    RecalcGPSCenterBox();

    gis.InvalidateExtent(gis.VisibleExtent());
  } catch (...) {
    ReportCaught("DocumentForm:LoadAllLayers");
  }
}

}  // namespace NBRClient
