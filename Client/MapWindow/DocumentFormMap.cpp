// The base map of a map window: loading the cached image over the map style, keeping the
// queue entry's due time in step with the image's age, the start view, updates after each
// download, the filter and extent texts, and the legend above the map.
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>

#include "AppName.h"
#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "Error.h"
#include "FileSystemUtil.h"
#include "ImageLayer.h"
#include "LaunchTrace.h"
#include "LegendDownload.h"
#include "WebGet.h"
#include "Paths.h"
#include "QueueEntry.h"
#include "QueueManager.h"
#include "SettingsStore.h"
#include "SpeedSamples.h"
#include "StormTrackingManager.h"
#include "Text.h"
#include "Viewer.h"

namespace NBRClient {

namespace {

// Puts a map's picture under the storm layers and keeps picture, view and legend in step with the
// map the window holds. LoadMap does the full change: it picks the cached picture or a
// placeholder, sets the queue entry's time from the picture's age, adds the layers and then
// chooses the start view. UpdateMap only swaps the picture after a download, so the user's view
// stays. Both share mMap, mMapID, mFilterZones and the one layer named here, which is deleted
// before its successor is added. Stored views pass through ExtentFromText, and a legend missing
// from disk arrives later through HTTP1_Disconnected.
constexpr char kImageLayer[] = "Image1";
// Same "$from,$to" form that ParseMapFilter builds, here a range of near-white colours.
constexpr char kPlaceholderZone[] = "$FFFFFF,$EEEEEE";

Platform::SettingsStore& Settings() { return Platform::DefaultSettingsStore(); }

// A URL names a local picture when it holds "\" or is an absolute path.
bool IsLocalImage(const std::string& url) {
  return url.find('\\') != std::string::npos || (!url.empty() && url.front() == '/');
}

// The file's modification time as a local date.
Platform::Date LocalFileTime(const std::filesystem::path& file) {
  // Throws when the file has vanished since it was checked; LoadMap's catch then reports it.
  const auto written = std::filesystem::last_write_time(file);
  // The file clock may count from another epoch, so the time is moved to the system clock, which
  // counts from 1970, before it is read as Unix seconds.
  const auto system = std::chrono::file_clock::to_sys(written);
  const double seconds = std::chrono::duration<double>(system.time_since_epoch()).count();
  return Platform::UtcToLocal(Platform::FromUnixSeconds(seconds));
}

// Empty pieces are kept: "a,,b" gives three and an empty text gives one, so the result is never
// empty.
std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(delimiter, start);
    // With no delimiter left, the length is far too large and substr cuts it at the end of the
    // text.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// "XMin,YMin,XMax,YMax" as four numbers; nothing when the text holds fewer or no numbers.
std::optional<MapKit::Extent> ParseExtent(const std::string& text) {
  const std::vector<std::string> pieces = Split(text, ',');
  // Pieces after the fourth are ignored.
  if (pieces.size() < 4) return std::nullopt;
  double v[4];
  try {
    for (int i = 0; i < 4; ++i) v[i] = Platform::ToDouble(Platform::Trim(pieces[static_cast<std::size_t>(i)]));
  } catch (...) {
    return std::nullopt;
  }
  return MapKit::Extent::Of(v[0], v[1], v[2], v[3]);
}

}  // namespace

// The view is written to text and read back before it is judged, so corners that differ only in
// digits the text drops come out with no width and are refused.
bool DocumentForm::ShowableView(const MapKit::Extent& view) const {
  // Judged as the settings keep it, so that whatever the window shows the next start restores.
  const std::optional<MapKit::Extent> kept = ParseExtent(ExtentToText(view));
  if (!kept) return false;
  const double width = kept->XMax - kept->XMin, height = kept->YMax - kept->YMin;
  const MapKit::Point centre = kept->Center();
  // Written as a negated test so that NaN fails too. Two finite corners can still lie so far apart
  // that the width overflows to infinity.
  if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) return false;
  if (!(std::isfinite(centre.X) && std::isfinite(centre.Y))) return false;
  // The zoom that fits it, in pixels per degree, must be a number above 0.
  const double zoomX = std::max(1, GIS->width()) / width, zoomY = std::max(1, GIS->height()) / height;
  // A tiny width can push the division to infinity and a huge one can push it down to 0; neither
  // is a usable zoom. A viewer without size counts as one pixel.
  return std::isfinite(zoomX) && std::isfinite(zoomY) && zoomX > 0 && zoomY > 0;
}

// Gives a default extent when there is no map or the map has no georeference, so callers need no
// null check of their own.
MapKit::Extent DocumentForm::GeoreferenceExtent() const {
  if (!mMap || !mMap->Georeference) return {};
  const NBRMap::Georeference& g = *mMap->Georeference;
  return mGISUtils.GisExtent(g.XMin, g.YMin, g.XMax, g.YMax);
}

void DocumentForm::ShowExtent(const MapKit::Extent& extent) {
  try {
    GIS->SetVisibleExtent(extent);
    return;
  } catch (const std::exception& e) {
    ReportError("DocumentForm:ShowExtent",
                Platform::Error(Platform::InvalidArgument, "DocumentForm:ShowExtent",
                                "The view " + ExtentToText(extent) + " was refused: " + e.what()));
  }
  // A refused view falls back to the map's own extent, then to all layers.
  for (const MapKit::Extent& fallback : {GeoreferenceExtent(), GIS->Extent()}) {
    // The refusal is already reported, so a failing fallback is passed over silently. If both
    // fail, no further view is tried.
    try {
      GIS->SetVisibleExtent(fallback);
      return;
    } catch (...) {
    }
  }
}

// The old view is dropped first, so a view that cannot be shown leaves nothing held rather than
// the previous map's view.
void DocumentForm::HoldStartView(const MapKit::Extent& extent) {
  mStartView.reset();
  if (ShowableView(extent)) mStartView = extent;
}

// Applies the held view again. One that the viewer refuses is let go, so it is not tried a second
// time.
void DocumentForm::KeepStartView() {
  if (!mStartView) return;
  try {
    GIS->SetVisibleExtent(*mStartView);
  } catch (...) {
    mStartView.reset();
  }
}

// Always makes an ImageLayer, which is what lets the callers cast the result back with
// static_pointer_cast. The fixed name is how later code finds the picture through GIS->Get.
std::shared_ptr<MapKit::Layer> DocumentForm::NewImageLayer(const std::string& path) {
  auto layer = std::make_shared<MapKit::ImageLayer>();
  layer->SetName(kImageLayer);
  layer->SetPath(path);
  layer->SetIncrementalPaint(false);
  return layer;
}

void DocumentForm::LoadMap(const std::shared_ptr<NBRMap::Map>& map) {
  try {
    if (!map) Platform::Raise(Platform::ObjectNotSet, "DocumentForm:LoadMap", "Object variable or With block variable not set");
    // The ID names the map's files under Cache.
    if (!Platform::IsSafeId(map->ID))
      Platform::Raise(Platform::InvalidArgument, "DocumentForm:LoadMap", "The map ID \"" + map->ID + "\" cannot name a file");
    LaunchTrace::Mark("map load");
    // Set before the legend and extent steps, because LoadLegend and GeoreferenceExtent read mMap
    // and not the argument.
    mMapID = map->ID;
    mMap = map;
    WriteLine("Opening \"" + map->Title + "\"...");
    hide();

    // Stays empty for a map without a URL, which then takes the placeholder. A local picture is
    // shown from its own place, a downloaded one from Cache.
    std::filesystem::path imagePath;
    if (IsLocalImage(map->URL))
      imagePath = Platform::NormalizeSeparators(map->URL);
    else if (!map->URL.empty())
      imagePath = host_.ProgramFolder / "Cache" / (map->ID + "_1.jpg");

    // Loading again, as the style switch does, must not leave two layers of the same name.
    if (GIS->Get(kImageLayer)) GIS->Delete(kImageLayer);
    LoadLegend();

    const std::filesystem::path placeholder = host_.ProgramFolder / "data" / "temp.jpg";
    std::filesystem::path layerPath = placeholder;
    const Platform::Date now = Now();
    // The queue's own copy: the schedule below must not change the catalog map's time.
    if (host_.Queue) {
      if (!host_.Queue->Item(map->ID)) host_.Queue->Add(NBRDownload::MakeQueueEntry(*map, now), map->ID);
    }
    // Null without a queue; the due lambda then does nothing.
    const std::shared_ptr<NBRMap::Map> entry = host_.Queue ? host_.Queue->Item(map->ID) : nullptr;
    // Dates the entry's last update the given number of minutes back. Passing the whole interval
    // makes the entry due at once.
    const auto due = [&](double minutesAgo) {
      if (entry) entry->LastUpdated = Platform::AddTo(Platform::DateUnit::Minute, -minutesAgo, now);
    };
    // With an error code the check does not throw, so a path that cannot be read counts as a
    // missing picture.
    std::error_code ec;
    if (imagePath.empty() || !std::filesystem::is_regular_file(imagePath, ec)) {
      due(map->DownloadInterval);
    } else {
      const std::int64_t age = Platform::BoundariesCrossed(Platform::DateUnit::Minute, LocalFileTime(imagePath), now);
      // With an interval of 10, a picture 4 minutes old is shown and the entry is dated 4 minutes
      // back, leaving 6 to wait. One 25 minutes old gives way to the placeholder, and the entry is
      // dated 10 back, so it is due now.
      if (age <= map->DownloadInterval) {
        layerPath = imagePath;
        due(static_cast<double>(age));
      } else {
        due(map->DownloadInterval);
      }
    }
    auto image = std::static_pointer_cast<MapKit::ImageLayer>(NewImageLayer(layerPath.string()));
    GIS->Add(image);

    // A view stored for another map would put this one in the wrong place, so it is cleared before
    // it is read below.
    if (Settings().Get(kApp, "UserSettings", "LastMap") != mMapID) Settings().Set(kApp, "UserSettings", "LastExtent", "");

    MapKit::Extent startView;
    if (!map->URL.empty()) {
      ParseMapFilter(map->Filter);
      // The placeholder takes its own transparent range, since the map's filter is meant for the
      // map's real picture.
      if (layerPath.filename() == "temp.jpg")
        image->Params().Pixel.TransparentZones.push_back(kPlaceholderZone);
      else if (!map->Filter.empty())
        for (const std::string& zone : mFilterZones) image->Params().Pixel.TransparentZones.push_back(zone);
      // Values outside 1 to 99 leave the layer's own setting untouched.
      if (map->Transparency >= 1 && map->Transparency <= 99) image->Params().Transparency = map->Transparency;
      // Must come before the start view is chosen, because image->Extent() is read for it when no
      // view is stored.
      image->SetExtent(GeoreferenceExtent());
      const std::string lastExtent = Settings().Get(kApp, "UserSettings", "LastExtent");
      startView = lastExtent.empty() ? image->Extent() : ExtentFromText(lastExtent);
    } else if (GIS->Count() > 0) {
      // Without a URL the picture is given no extent from the georeference, so the first layer in
      // the viewer sets the view.
      startView = GIS->Items(0)->Extent();
    }

    // The layers come before the view, so that ShowExtent's last fallback, the extent of all
    // layers, already includes them.
    LoadAllLayers();
    LaunchTrace::Mark("storm layers made");
    ShowExtent(startView);
    HoldStartView(startView);
    // The stored view serves one load only; a later load starts from the whole map unless a view
    // has been stored again.
    Settings().Set(kApp, "UserSettings", "LastExtent", "");

    // The layers were just made, so what the manager already holds is handed over now instead of
    // waiting for its next update.
    if (STM) {
      STM_OnOutlookUpdate(STM->OutlookCollection());
      STM_OnMDUpdate(STM->MDCollection());
      STM_OnWatchUpdate(STM->WatchCollection());
      STM_OnWarningUpdate(STM->WarningCollection());
      STM_OnReportUpdate(STM->ReportCollection());
    }
    // Makes the next paint start RepaintTimer, whose tick refreshes the scale bar and the
    // zoom-locked windows.
    mRepaintPending = true;
    if (STM) STM_OnPositionUpdate(STM->PositionCollection());

    // The viewer takes its mode from the checked tool; with none checked it selects.
    if (cmdMapDrag && cmdMapDrag->isChecked())
      GIS->SetMode(MapKit::XgisDrag);
    else if (cmdMapSelect && cmdMapSelect->isChecked())
      GIS->SetMode(MapKit::XgisSelect);
    else if (cmdMapZoom && cmdMapZoom->isChecked())
      GIS->SetMode(MapKit::XgisZoom);
    else
      GIS->SetMode(MapKit::XgisSelect);

    LaunchTrace::Mark("map loaded");
    show();
    // Activated while it had no map: the activation's steps now count for the map.
    if (bActive()) ActivateForm();
    if (g_GPSActive) GPS_OnActivate();
    WriteLine("Open complete.");
    WriteLine("");
    if (cmdGPSTest && cmdGPSTest->isChecked()) GPSTimer->start();
  } catch (...) {
    ReportCaught("DocumentForm:LoadMap");
  }
}

// Replaces the picture without touching the view. When no cached file exists, the present picture
// stays.
void DocumentForm::UpdateMap(const std::shared_ptr<NBRMap::Map>& map) {
  try {
    if (!map) Platform::Raise(Platform::ObjectNotSet, "DocumentForm:UpdateMap", "Object variable or With block variable not set");
    WriteLine("Updating \"" + map->Title + "\"...");
    // The catalog read again hands over a new map of this ID: its title and settings are
    // the window's from now on.
    if (map != mMap && map->ID == mMapID) {
      // Compared before mMap is replaced, as the old legend address is gone afterwards.
      const bool newLegend = !mMap || mMap->Legend != map->Legend;
      mMap = map;
      if (newLegend) LoadLegend();
    }
    // The animation's frames come from the cache, which the download has just renumbered.
    const int animation = SuspendAnimation();
    const std::filesystem::path cached = host_.ProgramFolder / "Cache" / (map->ID + "_1.jpg");
    std::error_code ec;
    // The ID is tested first, so the disk is not asked about a path built from an ID that cannot
    // name a file.
    if (Platform::IsSafeId(map->ID) && std::filesystem::is_regular_file(cached, ec)) {
      if (GIS->Get(kImageLayer)) GIS->Delete(kImageLayer);
      auto image = std::static_pointer_cast<MapKit::ImageLayer>(NewImageLayer(cached.string()));
      GIS->Add(image);
      // The layer is new and starts without the map's zones, so they have to be added on each
      // update.
      if (!map->Filter.empty()) {
        ParseMapFilter(map->Filter);
        for (const std::string& zone : mFilterZones) image->Params().Pixel.TransparentZones.push_back(zone);
      }
      if (map->Transparency > 0) image->Params().Transparency = std::min<int>(map->Transparency, 100);
      const NBRMap::Georeference& g = *map->Georeference;
      image->SetExtent(mGISUtils.GisExtent(g.XMin, g.YMin, g.XMax, g.YMax));
      // The picture was just added anew, so its place among the layers has to be set again.
      PlaceOverOutlooks(*image);
      GIS->InvalidateExtent(GIS->VisibleExtent());
    }
    ResumeAnimation(animation);
    WriteLine("Update complete.");
  } catch (...) {
    ReportCaught("DocumentForm:UpdateMap");
  }
}

// Passing the window's own map skips the exchange of map and legend in UpdateMap. UpdateMap
// reports its own failures, so the layers are still loaded after one.
void DocumentForm::RefreshMap() {
  if (!mMap) return;
  UpdateMap(mMap);
  LoadAllLayers();
}

void DocumentForm::RefreshPerimeter() { LoadPerimeterLayers(); }

void DocumentForm::RefreshCustomLayers() { LoadCustomLayers(); }

// Unlike LoadMap, this leaves the stored view in the settings.
void DocumentForm::ResetLastMapPosition() {
  const std::string lastExtent = Settings().Get(kApp, "UserSettings", "LastExtent");
  if (!lastExtent.empty()) ShowExtent(ExtentFromText(lastExtent));
}

// Turns "#FFFFFF:#F0F0F0, #000000:#101010" into "$FFFFFF,$F0F0F0" and "$000000,$101010". An empty
// filter returns early and keeps the zones of the last one, so callers test for it before using
// mFilterZones.
void DocumentForm::ParseMapFilter(const std::string& Filter) {
  if (Filter.empty()) return;
  const std::string text = Platform::ReplaceAll(Platform::ReplaceAll(Filter, " ", ""), "#", "");
  std::vector<std::string> zones;
  for (const std::string& range : Split(text, ',')) {
    const std::vector<std::string> colours = Split(range, ':');
    // A range without its second colour is no range: it is passed over.
    if (colours.size() < 2) {
      ReportError("DocumentForm:ParseMapFilter",
                  Platform::Error(9, "DocumentForm:ParseMapFilter", "The filter range \"" + range + "\" has no \":\""));
      continue;
    }
    zones.push_back("$" + colours[0] + ",$" + colours[1]);
  }
  // Replaced as a whole, so nothing of an earlier filter remains, even when each range was passed
  // over.
  mFilterZones = std::move(zones);
}

// An empty text is reported as a bad view as well, so callers check for "nothing stored" first.
MapKit::Extent DocumentForm::ExtentFromText(const std::string& Text) const {
  const std::optional<MapKit::Extent> view = ParseExtent(Text);
  if (view && ShowableView(*view)) return *view;
  const char* source = "DocumentForm:ExtentFromText";
  ReportError(source, Platform::Error(Platform::InvalidArgument, source,
                                      "The stored view \"" + Text +
                                          "\" is no view the map window can show; the map is shown whole"));
  return GeoreferenceExtent();
}

// Keeps the last part of the address, reduced to letters, digits, dot, underscore and hyphen:
// "maps/key 1.png?v=2" gives "key1.png". An empty result means that no file can be named.
std::string DocumentForm::LegendFileName(const std::string& address) {
  std::string name = address;
  // Cut before the search for the last slash, since a query may contain slashes itself.
  if (const auto cut = name.find_first_of("?#"); cut != std::string::npos) name.erase(cut);
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string safe;
  for (const char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
      safe += c;
  // These two names stand for folders, not files.
  if (safe.empty() || safe == "." || safe == "..") return {};
  return safe;
}

// Shows the legend from disk or starts its download, in which case the label stays empty until
// HTTP1_Disconnected fills it.
void DocumentForm::LoadLegend() {
  try {
    if (!Platform::ToBoolean(Settings().Get(kApp, "UserSettings", "ViewMapLegend", "1"))) {
      // The band goes away and the map takes the whole window.
      ScaleBox->hide();
      LegendImage->hide();
      GIS->setGeometry(GIS->x(), 0, GIS->width(), height());
      return;
    }
    WriteLine("Loading Map Legend...");
    // Clears the previous map's legend, which would otherwise remain when this map has none or its
    // file is still to come.
    LegendImage->clear();
    LegendImage->resize(LegendImage->width(), ScaleBox->height());
    if (mMap && !mMap->Legend.empty()) {
      const std::string name = LegendFileName(mMap->Legend);
      if (name.empty())
        Platform::Raise(Platform::InvalidArgument, "DocumentForm:LoadLegend",
                        "The legend address \"" + mMap->Legend + "\" names no file");
      const std::filesystem::path file = host_.ProgramFolder / "Legends" / name;
      std::error_code ec;
      if (!std::filesystem::is_regular_file(file, ec)) {
        WriteLine("Map Legend not on disk, downloading from \"" + mMap->Legend + "\"...");
        // Stays null when no proxy is configured.
        std::unique_ptr<LegendDownload::Proxy> proxy;
        if (const auto configured = ConfiguredProxy(host_.Config ? host_.Config->ConnConfig.get() : nullptr))
          proxy = std::make_unique<LegendDownload::Proxy>(*configured);
        HTTP1->Start(mMap->Legend, file, std::move(proxy));
      } else {
        const QImage picture = FileSystemUtil::LoadPicture2(file);
        // An unreadable file leaves the label cleared.
        if (!picture.isNull()) {
          LegendImage->setPixmap(QPixmap::fromImage(picture));
          LegendImage->resize(picture.size());
        }
      }
    }
    SizeLegend();
    update();
    WriteLine("Map Legend Loaded.");
  } catch (...) {
    ReportCaught("DocumentForm:LoadLegend");
  }
}

// Ends the download begun in LoadLegend. An empty LastError means the file was stored and can be
// read from LocalFile.
void DocumentForm::HTTP1_Disconnected() {
  try {
    if (!HTTP1->LastError().empty())
      Platform::Raise(-2147012889, "DocumentForm:HTTP1_Disconnected",
                      "The legend \"" + HTTP1->URL() + "\" was not stored: " + HTTP1->LastError());
    const QImage picture = FileSystemUtil::LoadPicture2(HTTP1->LocalFile());
    if (!picture.isNull()) {
      LegendImage->setPixmap(QPixmap::fromImage(picture));
      LegendImage->resize(picture.size());
    }
  } catch (...) {
    ReportCaught("DocumentForm:HTTP1_Disconnected");
  }
}

}  // namespace NBRClient
