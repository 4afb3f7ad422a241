// The user's named locations: points of one shapefile in the program's data folder, shown as
// the custom layer "My Locations" in every map window, added, deleted and cleared from the
// map's context menu; and the home position of the GPS settings set from the same menu.
#include <QPoint>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "CustomLayersAgreement.h"
#include "DocumentForm.h"
#include "Error.h"
#include "FileVectorLayer.h"
#include "LocationSet.h"
#include "MapManager.h"
#include "MyLocationDetail.h"
#include "Paths.h"
#include "Prompt.h"
#include "QueueManager.h"
#include "Twips.h"
#include "Viewer.h"

#include <QLineEdit>

#include <filesystem>
#include <memory>
#include <vector>

namespace NBRClient {

namespace {

constexpr const char* kLocationsLayer = LocationSet::kLayerName;
constexpr char kLocationType[] = "MyLocation";
constexpr int kNameWidth = LocationSet::kNameWidth;
// A location is found within this many pixels of the menu point, at any zoom.
constexpr double kLocatePixels = 5;

std::shared_ptr<MapKit::FileVectorLayer> LocationsLayer(const MapKit::Viewer& gis, const char* source) {
  const auto layer = gis.Get(kLocationsLayer);
  if (!layer) return nullptr;
  auto file = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(layer);
  if (!file) Platform::Raise(13, source, "Type mismatch: the layer \"My Locations\" is no shapefile");
  return file;
}

std::string LocationsFile(const std::filesystem::path& programFolder) {
  return (programFolder / "data" / "MyLocations.shp").string();
}

// Applies `change` to the set as it is on disk (LocationSet::Change); a set read again is
// shown in the window in place of `layer`.
bool ChangeLocations(MapKit::Viewer& gis, std::shared_ptr<MapKit::FileVectorLayer>& layer, const char* source,
                     const std::function<bool(MapKit::FileVectorLayer&)>& change) {
  return LocationSet::Change(layer, source, change, [&gis](const std::shared_ptr<MapKit::FileVectorLayer>& fresh) {
    gis.Delete(kLocationsLayer);
    if (fresh) gis.Add(fresh);
    gis.Invalidate();
  });
}

// A command on the locations is under way, between its detach and its re-attach: no window reads
// the set again before it ends.
bool commandRunning = false;

// Tells the user, in a message to close, why a command on the locations failed.
void TellFailure(QWidget* window, Prompt* prompt, const char* source) {
  const Platform::Error error = Platform::AsError(std::current_exception(), source);
  const QString text = QString::fromStdString(error.Description());
  if (prompt) {
    prompt->ShowError(window, kLocationsLayer, text);
  } else {
    DesktopPrompt desktop;
    desktop.ShowError(window, kLocationsLayer, text);
  }
}

}  // namespace

std::string DocumentForm::FitLocationName(const std::string& name) {
  if (name.size() <= static_cast<std::size_t>(kNameWidth)) return name;
  std::size_t cut = kNameWidth;
  // Back to the first byte of a character, so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

MyLocationDetail& DocumentForm::LocationPrompt() {
  if (!myLocationDetail_) {
    myLocationDetail_ = new MyLocationDetail(this);
    myLocationDetail_->LocationNameText->setMaxLength(kNameWidth);
  }
  return *myLocationDetail_;
}

// ---- Detaching the file from the other windows while this one changes it ----

void DocumentForm::DetachLocationsLayer() {
  if (!host_.MapWindows) return;
  const std::vector<DocumentForm*> windows = host_.MapWindows();
  if (windows.size() < 2) return;
  for (DocumentForm* window : windows) {
    if (!window || window->bActive() || !window->GIS->Get(kLocationsLayer)) continue;
    window->GIS->Delete(kLocationsLayer);
    window->GIS->Invalidate();
  }
}

void DocumentForm::ReattachLocationsLayer() {
  if (!host_.MapWindows) return;
  const std::vector<DocumentForm*> windows = host_.MapWindows();
  if (windows.size() < 2) return;
  WriteLine("Re-attaching 'My Locations' layer on inactive maps...");
  for (DocumentForm* window : windows) {
    if (!window || window->bActive()) continue;
    std::shared_ptr<MapKit::Layer> layer = window->GIS->Get(kLocationsLayer);
    if (!layer) {
      std::shared_ptr<NBRMap::Layer> entry;
      if (host_.MapManager && host_.MapManager->LayerCollection())
        for (const auto& candidate : *host_.MapManager->LayerCollection())
          if (candidate && candidate->Title == kLocationsLayer) {
            entry = candidate;
            break;
          }
      if (!entry)
        Platform::Raise(91, "DocumentForm:ReattachLocationsLayer",
                        "Object variable or With block variable not set: no custom layer \"My Locations\"");
      // The other window reads the file afresh, with the locations as just written.
      const std::string file = host_.MapManager->FileOf(*entry);
      try {
        layer = LocationSet::OpenLayer(file, kLocationsLayer, "DocumentForm:ReattachLocationsLayer");
      } catch (...) {
        window->ReadLocationsAgainOnceWhole(file);
        throw;
      }
      layer->SetIncrementalPaint(false);
      window->GIS->Add(layer);
    }
    layer->SetActive(true);
  }
  WriteLine("Re-attachment complete.");
  WriteLine("");
}

void DocumentForm::RunLocationCommand(const char* source, const std::function<void()>& command) {
  struct Running {
    Running() { commandRunning = true; }
    ~Running() { commandRunning = false; }
  } running;
  try {
    DetachLocationsLayer();
    command();
  } catch (...) {
    ReportCaught(source);
    TellFailure(this, host_.Prompt, source);
    const auto shown = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(GIS->Get(kLocationsLayer));
    ReadLocationsAgainOnceWhole(shown ? shown->Path() : LocationsFile(host_.ProgramFolder));
  }
  // The other windows get the layer back also when the command ended early or failed.
  try {
    ReattachLocationsLayer();
  } catch (...) {
    ReportCaught(source);
  }
}

void DocumentForm::ReadLocationsAgainOnceWhole(const std::string& shp) {
  LocationSet::ReadAgainOnceWhole(shp, this, [this, shp] {
    if (commandRunning) return false;
    constexpr const char* kSource = "DocumentForm:ReadLocationsAgain";
    try {
      const auto shown = LocationsLayer(*GIS, kSource);
      if (shown) {
        // In place of what the window showed of the set before it was refused.
        const auto fresh = LocationSet::Read(shown->Path(), kSource);
        fresh->SetActive(shown->Active());
        fresh->SetIncrementalPaint(false);
        GIS->Delete(kLocationsLayer);
        GIS->Add(fresh);
      } else {
        LoadCustomLayers();
      }
      GIS->Invalidate();
    } catch (...) {
      // Still being written: looked at again (LocationSet::Waiting), without a word at each look.
      if (!LocationSet::StillChanging(shp)) ReportCaught(kSource);
    }
    return true;
  });
}

// ---- The commands ----

std::shared_ptr<MapKit::Layer> DocumentForm::CreateLocationsLayer() {
  WriteLine("Creating MyLocations.shp Layer...");
  const std::string path = LocationsFile(host_.ProgramFolder);
  // A file left from before (its layer entry removed) keeps the locations it holds.
  const MapKit::Extent extent = GIS->Extent();
  const std::shared_ptr<MapKit::FileVectorLayer> layer =
      LocationSet::ReadOrCreate(path, &extent, "DocumentForm:GISAddLocation");

  MapKit::DrawParams& params = layer->Params();
  params.Marker.OutlineWidth = -1;
  params.Marker.OutlineColor = 0;
  params.Marker.Color = 255;
  params.Marker.Size = -9;
  params.Marker.Style = MapKit::XgisMarkerStyleCircle;
  params.Labels.Field = "Name";
  params.Labels.Pattern = MapKit::XbsClear;
  params.Labels.OutlineWidth = 0;
  params.Labels.Font.Bold = true;
  params.Labels.Font.Size = 9;
  params.Labels.FontColor = 16777215;
  params.Labels.Color = 0;
  params.Labels.Position = MapKit::XgisLabelPositionUpRight;
  params.Labels.Width = -10000;
  params.Labels.Height = -10000;
  params.Labels.Alignment = MapKit::XgisLabelAlignmentLeftJustify;
  params.Labels.Font.Name = "Times New Roman";
  // Kept beside the file, so every window that opens it draws it alike.
  layer->SaveStyle();
  GIS->Add(layer);

  if (host_.MapManager) {
    auto& layers = host_.MapManager->LayerCollection();
    bool listed = false;
    for (const auto& entry : *layers) listed = listed || (entry && entry->Title == kLocationsLayer);
    if (!listed) {
      auto entry = std::make_shared<NBRMap::Layer>();
      entry->Title = kLocationsLayer;
      entry->Filepath = layer->Path();
      entry->IsActive = true;
      layers->Add(entry);
      // A layers file left as it is says so in this window; the entry stays for the session.
      if (host_.Config && host_.Config->LayerConfig &&
          MayWriteCustomLayers(host_.Prompt, this, "My Locations", *host_.MapManager, "are not on the maps",
                               "saving the My Locations layer writes"))
        (void)SaveToldIn(host_.Prompt, this, "My Locations",
                         [&] { return host_.MapManager->SaveCustomLayers(host_.Config->CustomLayersFile()); });
    }
  }
  if (host_.PopulateLayers) host_.PopulateLayers();
  WriteLine("MyLocations.shp Layer Created.");
  WriteLine("");
  return layer;
}

void DocumentForm::cmdGISAddLocation_Click() {
  if (!bActive()) return;
  RunLocationCommand("DocumentForm:GISAddLocation", [this] {
    std::shared_ptr<MapKit::FileVectorLayer> layer = LocationsLayer(*GIS, "DocumentForm:GISAddLocation");
    if (!layer) layer = std::static_pointer_cast<MapKit::FileVectorLayer>(CreateLocationsLayer());
    layer->SetActive(true);
    WriteLine("Adding new location...");
    const MapKit::Point point = GIS->ScreenToMap(QPoint(mMenuPointX, mMenuPointY));
    const auto shape = layer->CreateShape(MapKit::XgisShapeTypePoint);
    shape->Lock(99);
    shape->AddPart();
    shape->AddPoint(point);
    shape->SetField("Type", kLocationType);
    shape->Unlock();
    GIS->Invalidate();

    // The prompt opens by the new point (the menu point is in the viewer's pixels).
    MyLocationDetail& prompt = LocationPrompt();
    const MapKit::Point origin = GetWindowScreenOrigin();
    const double left = mMenuPointX * kTwipsPerPixel + origin.X - 255;
    const double top = (mMenuPointY + GIS->y()) * kTwipsPerPixel + origin.Y - 330;
    prompt.move(static_cast<int>(left / kTwipsPerPixel), static_cast<int>(top / kTwipsPerPixel));
    prompt.LocationNameText->clear();
    if (host_.Prompt) {
      host_.Prompt->ShowModal(prompt);
    } else {
      DesktopPrompt desktop;
      desktop.ShowModal(prompt);
    }

    // The point shown while the user names it goes; the one saved is added to the set as
    // it is on disk then.
    layer->Delete(shape->Uid());
    // Drawn away also where the save below is refused.
    GIS->Invalidate();
    if (!prompt.DeleteLocation) {
      const std::string name = FitLocationName(prompt.LocationName);
      ChangeLocations(*GIS, layer, "DocumentForm:GISAddLocation", [&](MapKit::FileVectorLayer& set) {
        const auto saved = set.CreateShape(MapKit::XgisShapeTypePoint);
        saved->Lock(99);
        saved->AddPart();
        saved->AddPoint(point);
        saved->SetField("Type", kLocationType);
        saved->SetField("Name", name);
        saved->Unlock();
        return true;
      });
      WriteLine("\"" + name + "\" location added.");
      WriteLine("");
    }
    GIS->InvalidateExtent(GIS->VisibleExtent());
  });
}

void DocumentForm::cmdGISDeleteLocation_Click() {
  if (!bActive()) return;
  RunLocationCommand("DocumentForm:GISDeleteLocation", [this] {
    auto layer = LocationsLayer(*GIS, "DocumentForm:GISDeleteLocation");
    WriteLine("Deleting location...");
    // A set not shown because it cannot be read is told of, not passed over in silence.
    if (!layer) {
      LocationSet::CheckReadable(LocationsFile(host_.ProgramFolder), "DocumentForm:GISDeleteLocation");
      return;
    }
    const MapKit::Point point = GIS->ScreenToMap(QPoint(mMenuPointX, mMenuPointY));
    const double tolerance = kLocatePixels * GIS->View().MapUnitsPerPixel();
    // Only the locations, and only near the point as the user sees it: a storm shape or a
    // location far away under a fixed tolerance is never taken.
    const bool deleted =
        ChangeLocations(*GIS, layer, "DocumentForm:GISDeleteLocation", [&](MapKit::FileVectorLayer& set) {
          const auto shape = set.Locate(point, tolerance);
          if (!shape || shape->GetField("Type") != kLocationType) return false;
          set.Delete(shape->Uid());
          return true;
        });
    WriteLine(deleted ? "Location deleted." : "Not a valid location.");
    WriteLine("");
    GIS->InvalidateExtent(GIS->VisibleExtent());
  });
}

void DocumentForm::cmdGISDeleteAllLocation_Click() {
  if (!bActive()) return;
  RunLocationCommand("DocumentForm:GISDelete_All_Location", [this] {
    const bool yes =
        host_.Prompt && host_.Prompt->AskYesNo(this, "My Locations", "Are you sure you want to delete all locations?");
    if (!yes) return;
    auto layer = LocationsLayer(*GIS, "DocumentForm:GISDelete_All_Location");
    WriteLine("Deleting all locations...");
    if (!layer) {
      LocationSet::CheckReadable(LocationsFile(host_.ProgramFolder), "DocumentForm:GISDelete_All_Location");
      return;
    }
    ChangeLocations(*GIS, layer, "DocumentForm:GISDelete_All_Location", [](MapKit::FileVectorLayer& set) {
      for (const auto& shape : std::vector<std::shared_ptr<MapKit::Shape>>(set.Shapes())) set.Delete(shape->Uid());
      return true;
    });
    GIS->InvalidateExtent(GIS->VisibleExtent());
    WriteLine("Locations deleted.");
    WriteLine("");
  });
}

void DocumentForm::cmdGISSetHomeLocation_Click() {
  if (!bActive()) return;
  try {
    WriteLine("Setting Home Location...");
    const MapKit::Point point = GIS->ScreenToMap(QPoint(mMenuPointX, mMenuPointY));
    if (!host_.Config || !host_.Config->GPSConfig)
      Platform::Raise(91, "DocumentForm:GISSetHomeLocation", "Object variable or With block variable not set: no GPS settings");
    // Kept in the settings model; written with the rest of the settings.
    host_.Config->GPSConfig->HomeLatitude = point.Y;
    host_.Config->GPSConfig->HomeLongitude = point.X;
    if (host_.SettingsChangedByUser) host_.SettingsChangedByUser();
    WriteLine("Home Location set.");
    WriteLine("");
    // The position report goes out at once with the new home; without the product queued
    // there is nothing to hurry.
    if (!host_.MapManager || !host_.Queue || !host_.MapManager->MapCollection()) return;
    const auto map = host_.MapManager->MapCollection()->Item("STPosTrack");
    if (!map) return;
    if (const auto entry = host_.Queue->Item(map->ID))
      entry->LastUpdated = Platform::AddTo(Platform::DateUnit::Minute, -map->DownloadInterval, Now());
  } catch (...) {
    ReportCaught("DocumentForm:GISSetHomeLocation");
  }
}

}  // namespace NBRClient
