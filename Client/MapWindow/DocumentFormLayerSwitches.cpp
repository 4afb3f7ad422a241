// The layer list speaks for the active map window: its ticks show that window's layers, and
// a tick changed by the user switches them, stores the family's choice and redraws the
// observations or storm cells.
#include "AppName.h"
#include "DocumentForm.h"

#include "ClientContext.h"
#include "Error.h"
#include "MapManager.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"
#include "Viewer.h"

namespace NBRClient {

namespace {


// A family row: the layers it switches, in order, the layer its tick shows, the value it
// stores.
struct Family {
  const char* key;
  std::vector<const char*> layers;
  const char* shown;
  const char* stored;  // nullptr: nothing stored
};

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"_GPS", {"_GPS"}, "_GPS", nullptr},
      {"_PosTrack", {"_PosTrack"}, "_PosTrack", "_PosTrack"},
      {"_SAP", {"_SAP"}, "_SAP", "_SAP"},
      {"_SA", {"_SA", "_SAPath"}, "_SA", "_SA"},
      {"_Report", {"_Report"}, "_Report", "_Report"},
      {"_METAR", {"_METAR"}, "_METAR", "_METAR"},
      {"_Warning", {"_Warning1", "_Warning2", "_Warning3"}, "_Warning1", "_Warning"},
      {"_Watch", {"_Watch1", "_Watch2", "_Watch3"}, "_Watch1", "_Watch"},
      {"_MD", {"_MD1", "_MD2", "_MD3", "_MD8", "_MD4", "_MD5", "_MD6", "_MD7", "_MD0"}, "_MD1", "_MD"},
      {"_Outlook", {"_Outlook4", "_Outlook3", "_Outlook2", "_Outlook1"}, "_Outlook4", "_Outlook"},
  };
  return families;
}

}  // namespace

void DocumentForm::SetMapLayers() {
  if (!MapLayers) return;
  try {
    MapLayers->UncheckAll();
    // The order in which the rows are set: a missing row stops the rest.
    static const char* const order[] = {"_GPS", "_PosTrack", "_SAP", "_Warning", "_SA",
                                        "_METAR", "_Watch", "_MD", "_Outlook", "_Report"};
    for (const char* key : order) {
      for (const Family& family : Families()) {
        if (std::string_view(family.key) != key) continue;
        if (const auto layer = GIS->Get(family.shown)) MapLayers->SetChecked(family.key, layer->Active());
      }
    }
    if (host_.MapManager && host_.MapManager->LayerCollection())
      for (const auto& custom : *host_.MapManager->LayerCollection())
        if (custom && !custom->Title.empty())
          if (const auto layer = GIS->Get(custom->Title)) MapLayers->SetChecked(custom->Title, layer->Active());
  } catch (...) {
    ReportCaught("DocumentForm:SetMapLayers");
  }
}

void DocumentForm::MapLayers_ItemCheck(const std::string& layerKey) {
  if (!bActive() || !MapLayers) return;
  try {
    const bool on = MapLayers->Checked(layerKey);
    WriteLine((on ? "Activing layer \"" : "Deactiving layer \"") + layerKey + "\"...");
    const Family* family = nullptr;
    for (const Family& f : Families())
      if (layerKey == f.key) family = &f;
    if (family) {
      for (const char* name : family->layers) {
        if (const auto layer = GIS->Get(name)) layer->SetActive(on);
        // The cells and plots are drawn for the new state at once.
        if (std::string_view(name) == "_SA" && GIS->Get("_SA") && STM)
          STM_OnStormAttributesUpdate(STM->StormAttributeCollection());
        if (std::string_view(name) == "_METAR" && GIS->Get("_METAR") && STM) STM_OnMETARUpdate(STM->METARCollection());
      }
      if (family->stored)
        Platform::DefaultSettingsStore().Set(kApp, "LayerSettings", family->stored, on ? "True" : "False");
    } else if (host_.MapManager && host_.MapManager->LayerCollection()) {
      for (const auto& custom : *host_.MapManager->LayerCollection()) {
        if (!custom || custom->Title != layerKey) continue;
        custom->IsActive = on;
        if (const auto layer = GIS->Get(custom->Title)) layer->SetActive(on);
        break;
      }
    }
    GIS->InvalidateExtent(GIS->VisibleExtent());
    WriteLine(on ? "Activation complete." : "Deactivation complete.");
    WriteLine("");
  } catch (...) {
    ReportCaught("DocumentForm:MapLayers_ItemCheck_Error");
  }
}

}  // namespace NBRClient
