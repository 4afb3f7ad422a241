// The user's custom GIS layers in a map window: each opened from its file by the reader its
// extension names, shown or hidden as the layer list says, and removed by name.
#include <filesystem>
#include <set>

#include "ClientContext.h"
#include "DocumentForm.h"
#include "KnownFile.h"
#include "LayerList.h"
#include "LocationSet.h"
#include "MapManager.h"
#include "Paths.h"
#include "Text.h"
#include "Util.h"
#include "Viewer.h"

namespace NBRClient {

namespace {

// The extensions a custom layer may have, upper case.
constexpr const char* kFormats[] = {"BIL", "BMP", "DGN", "DXF", "E00", "JPG", "JPEG", "MIF", "SHP",
                                    "TAB", "TIFF", "TIF", "RTQ", "RT2", "RTZ", "RTC2"};

bool SupportedExtension(const std::string& extension) {
  const std::string upper = Platform::ToUpperAscii(extension);
  for (const char* format : kFormats)
    if (upper == format) return true;
  return false;
}

// A set the user keeps that a map window could not read is told where the user looks, once
// for each reason in a run: every window that opens reads it again.
void TellLocationsNotRead(const std::exception_ptr& caught) {
  static std::set<std::string> told;
  const Platform::Error error = Platform::AsError(caught, "DocumentForm:LoadCustomLayers");
  if (!told.insert(error.Description()).second) return;
  Platform::TellFileNotice("My Locations could not be read: " + error.Description() +
                           ". Your locations are not on the maps until it can be read.");
}

}  // namespace

void DocumentForm::LoadCustomLayers() {
  const NBRMap::Layer* loading = nullptr;
  try {
    if (!host_.MapManager) return;
    const auto& layers = host_.MapManager->LayerCollection();
    if (!layers) return;
    for (const auto& entry : *layers) {
      if (!entry) continue;
      loading = entry.get();
      LoadCustomLayer(*entry);
    }
  } catch (...) {
    // The run ends here: the layers after the failing one wait for the next run.
    const bool locations = loading && loading->Title == LocationSet::kLayerName;
    const std::string file = locations ? host_.MapManager->FileOf(*loading) : std::string();
    // A set still being written is looked at again, and told of only where it then does not read.
    const bool changing = locations && LocationSet::StillChanging(file);
    if (!changing) ReportCaught("DocumentForm:LoadCustomLayers");
    // A set with none of its files there is named by the start's notice already.
    if (locations) {
      std::error_code ec;
      if (!changing && (LocationSet::PartlyThere(file) || std::filesystem::exists(file, ec)))
        TellLocationsNotRead(std::current_exception());
      ReadLocationsAgainOnceWhole(file);
    }
  }
}

void DocumentForm::LoadCustomLayer(const NBRMap::Layer& entry) {
  WriteLine("Generating Custom Layer \"" + entry.Title + "\"...");
  // Under a fixed layer's name it would take that layer's place: the file's entry is left out.
  if (LayerList::IsReservedTitle(entry.Title)) {
    WriteLine("Layer \"" + entry.Title + "\" skipped: the title is the name of a built-in layer.");
    return;
  }
  std::shared_ptr<MapKit::Layer> layer = GIS->Get(entry.Title);
  if (!layer) {
    // The text after the last "." of the whole path, also when that "." is in a folder name.
    const std::string extension = Util::GetLastToken(entry.Filepath, ".");
    if (!SupportedExtension(extension)) {
      WriteLine("Layer format '." + extension +
                "\" not supported. Supported formats are: BIL, BMP, DGN, DXF, E00, JPG, MIF, SHP, TAB, TIFF, Tiger");
      return;
    }
    // Opened only with the reader its extension names, and only from a local file.
    layer = LocationSet::OpenLayer(host_.MapManager->FileOf(entry), entry.Title, "DocumentForm:LoadCustomLayers");
    layer->SetIncrementalPaint(false);
    GIS->Add(layer);
  }
  layer->SetActive(entry.IsActive);
}

void DocumentForm::DeleteLayer(const std::string& name) {
  // Every step runs whatever the one before did, and nothing is reported.
  WriteLine("Deleting Layer \"" + name + "\"...");
  try {
    // A fixed layer is never removed as a custom one.
    if (!LayerList::IsReservedTitle(name) && GIS->Get(name)) {
      GIS->Delete(name);
      GIS->InvalidateExtent(GIS->VisibleExtent());
    }
  } catch (...) {
  }
  WriteLine("Layer Deleted.");
}

}  // namespace NBRClient
