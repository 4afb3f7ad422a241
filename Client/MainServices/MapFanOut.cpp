/*
 * Links the window host, the settings, the map catalog and the download queue. A map to open is
 * matched by ID against the open windows, then put to the user if three or more documents are
 * open, and only then given a window of its own. Settings changes go to each window through
 * EachWindow, and the storm refresh afterwards copies addresses and intervals into the catalog.
 * Besides its peers, the class keeps only the IDs whose question is on screen, because MM_OpenMap
 * can be entered again during that question.
 */
#include "MapFanOut.h"

#include "AppName.h"
#include "ClientContext.h"
#include "Convert.h"
#include "Error.h"
#include "Text.h"
#include "Util.h"

namespace NBRClient {

namespace {
constexpr const char* kOpenMapSource = "OpenMap";
}  // namespace

std::string MapFanOut::Caption(const NBRMap::Map& map) {
  return map.Title + " (" + Util::FormatTime(map.LastUpdated) + ")";
}

// The length is tested before line breaks are removed: "OK\r\n" has four characters and gives
// "OK", while a bare "\r\n" has two and gives nothing.
std::optional<std::string> MapFanOut::StatusText(const std::string& text) {
  if (text.size() < 4) return std::nullopt;
  return Platform::ReplaceAll(text, "\r\n", "");
}

template <typename Action>
void MapFanOut::EachWindow(const char* source, Action action) {
  // The host returns the list by value, so the loop walks a snapshot of pointers. An action may
  // open windows, but must not destroy one that is still ahead in the list.
  for (MapWindow* window : peers_.documents.MapWindows()) {
    if (!window) continue;
    try {
      action(*window);
    } catch (...) {
      ReportCaught(source);
    }
  }
}

// The caption is set after the update because it carries the map's LastUpdated time. The caller
// must have ruled out a null map, and failures pass through to it.
bool MapFanOut::UpdateOpenWindow(const std::shared_ptr<NBRMap::Map>& m) {
  for (MapWindow* window : peers_.documents.MapWindows()) {
    if (!window || window->Tag() != m->ID) continue;
    window->UpdateMap(m);
    peers_.documents.SetCaption(*window, Caption(*m));
    return true;
  }
  return false;
}

bool MapFanOut::AskToOpen(const std::string& id) {
  // The ID stays in the set just as long as the question is up, and both the normal and the
  // throwing path erase it. An ID left behind would make MM_OpenMap ignore that map until it had a
  // window. With no prompt function the answer counts as No.
  asking_.insert(id);
  try {
    const bool yes = peers_.prompt && peers_.prompt("Open Map",
                                                    "Opening more than 3 maps can cause a decrease in performance. "
                                                    "Do you want to continue?");
    asking_.erase(id);
    return yes;
  } catch (...) {
    asking_.erase(id);
    throw;
  }
}

void MapFanOut::MM_OpenMap(const std::shared_ptr<NBRMap::Map>& m) {
  try {
    if (!m)
      Platform::Raise(Platform::ObjectNotSet, kOpenMapSource,
                      "Object variable or With block variable not set: the catalog holds no such map");
    if (UpdateOpenWindow(m)) return;
    // One question per map: its answer also decides for the downloads that come in while
    // it is on screen.
    if (asking_.contains(m->ID)) return;
    // Count includes documents without a map, so three documents of whatever kind are enough to
    // bring up the question.
    if (peers_.documents.Count() >= 3 &&
        Platform::ToBoolean(peers_.settings.Get(kApp, "UserSettings", "ShowManyMapsPrompt", "True"))) {
      const bool yes = AskToOpen(m->ID);
      // A map that is open by now stays open and queued, whatever the answer.
      if (UpdateOpenWindow(m)) return;
      if (!yes) {
        // A No also takes the map out of the download queue; the lookup keeps Remove from being
        // called for an ID the queue does not hold.
        if (peers_.queue && peers_.queue->Item(m->ID)) peers_.queue->Remove(m->ID);
        return;
      }
      // Only a Yes is remembered, and for all maps, since the setting is not kept per map. After a
      // No the next map asks again.
      peers_.settings.Set(kApp, "UserSettings", "ShowManyMapsPrompt", "False");
    }
    MapWindow& window = peers_.documents.AddMapWindow(m->ID, Caption(*m));
    window.LoadMap(m);
  } catch (...) {
    ReportCaught(kOpenMapSource);
  }
}

void MapFanOut::RefreshStormTracking() {
  // The windows come first, so a missing configuration or catalog raises only after each of them
  // has been asked to redraw.
  EachWindow("RefreshStormTracking", [](MapWindow& w) { w.RefreshStormTracking(); });
  if (!peers_.configuration || !peers_.configuration->STConfig || !peers_.maps || !peers_.maps->MapCollection())
    Platform::Raise(Platform::ObjectNotSet, "RefreshStormTracking", "Object variable or With block variable not set");
  const NBRConfig::STConfig& st = *peers_.configuration->STConfig;
  // Storm reports and position tracking take their values from per-user settings instead of
  // STConfig. With no stored interval they get 10 and 5. An exception here leaves the loop, and
  // the maps after it keep their old values.
  const auto fromSettings = [&](const char* urlKey, const char* intervalKey, const char* intervalDefault) {
    return std::pair{peers_.settings.Get(kApp, "StormTracking", urlKey),
                     Platform::ToInteger(peers_.settings.Get(kApp, "StormTracking", intervalKey, intervalDefault))};
  };
  for (const auto& map : *peers_.maps->MapCollection()) {
    const std::string& id = map->ID;
    std::optional<std::pair<std::string, std::int16_t>> product;
    if (id == "STWarnings") product = {st.WarningConfig->URL, st.WarningConfig->DownloadInterval};
    else if (id == "STWatches") product = {st.WatchConfig->URL, st.WatchConfig->DownloadInterval};
    else if (id == "STSA") product = {st.StormAttributesConfig->URL, st.StormAttributesConfig->DownloadInterval};
    else if (id == "STMD") product = {st.MDConfig->URL, st.MDConfig->DownloadInterval};
    else if (id == "STSPC") product = {st.OutlookConfig->URL, st.OutlookConfig->DownloadInterval};
    else if (id == "STOBS") product = {st.METARConfig->URL, st.METARConfig->DownloadInterval};
    else if (id == "STReports") product = fromSettings("StormReportsURL", "StormReportsDownloadInterval", "10");
    else if (id == "STPosTrack") product = fromSettings("PosTrackURL", "PosTrackDownloadInterval", "5");
    // Catalog maps that are not storm products leave the optional empty and stay untouched.
    if (!product) continue;
    map->URL = product->first;
    map->DownloadInterval = product->second;
    // The queue entry keeps its own interval; only its address follows the catalog.
    if (peers_.queue)
      if (const auto entry = peers_.queue->Item(id)) entry->URL = map->URL;
  }
}

void MapFanOut::RefreshPerimeter() {
  EachWindow("RefreshPerimeter", [](MapWindow& w) { w.RefreshPerimeter(); });
}

void MapFanOut::RefreshCustomLayers() {
  EachWindow("RefreshCustomLayers", [](MapWindow& w) { w.RefreshCustomLayers(); });
}

void MapFanOut::DeleteCustomLayer(const std::string& name) {
  EachWindow("DeleteCustomLayer", [&](MapWindow& w) { w.DeleteLayer(name); });
}

void MapFanOut::ResetActiveMapPosition() {
  for (MapWindow* window : peers_.documents.MapWindows()) {
    // This goes by the window's own active flag, not by the host's active document as the key
    // handler does.
    if (window && window->bActive()) {
      window->ResetLastMapPosition();
      return;
    }
  }
}

void MapFanOut::Window_KeyDown(std::int16_t KeyCode, std::int16_t Shift) {
  if (MapWindow* active = peers_.documents.ActiveMapWindow()) active->Form_KeyDown(KeyCode, Shift);
}

void MapFanOut::DocumentActivated() {
  if (MapWindow* active = peers_.documents.ActiveMapWindow()) active->ActivateForm();
}

void MapFanOut::DownloadingMap(LayerList* layers, const std::string& sKey) {
  if (layers) layers->DownloadingMap(sKey);
}

void MapFanOut::MapLayers_SimulateItemCheck(LayerList& layers, const std::string& layerKey) {
  // TickItem raises no ItemCheck, so the active window's handler is called by hand, after the tick
  // is in place for it to read. With no active window the tick alone remains.
  layers.TickItem(layerKey);
  for (MapWindow* window : peers_.documents.MapWindows()) {
    if (window && window->bActive()) {
      window->MapLayers_ItemCheck(layerKey);
      return;
    }
  }
}

}  // namespace NBRClient
