#include "LocationSet.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "Error.h"
#include "FileLayers.h"
#include "FileStamp.h"
#include "GisFiles.h"
#include "KnownFile.h"
#include "KnownFileSet.h"
#include "ShapefileSet.h"

namespace NBRClient::LocationSet {

namespace {

// Under the names they have, as the shapefile reader and the save find them.
std::vector<std::filesystem::path> MembersOf(const std::string& shp) { return MapKit::ShapefileMembers(shp); }

// What each layer this program read or saved holds of the set; a layer opened elsewhere (a
// window's custom layers) is not known and reads the set again before its first change.
struct LayerSet {
  std::weak_ptr<MapKit::Layer> layer;
  Platform::KnownFileSet set;
};
std::vector<LayerSet>& LayerSets() {
  static std::vector<LayerSet> sets;
  return sets;
}
void Remember(const std::shared_ptr<MapKit::Layer>& layer, Platform::KnownFileSet set) {
  auto& sets = LayerSets();
  std::erase_if(sets, [&](const LayerSet& known) { return known.layer.expired() || known.layer.lock() == layer; });
  sets.push_back({layer, std::move(set)});
}
Platform::KnownFileSet& KnownSetOf(const std::shared_ptr<MapKit::FileVectorLayer>& layer) {
  for (LayerSet& known : LayerSets())
    if (known.layer.lock() == layer) return known.set;
  Remember(layer, Platform::KnownFileSet(MembersOf(layer->Path())));
  return LayerSets().back().set;
}

// The set's own files (.shp, .shx, .dbf) that are not at `shp`, in that order.
std::vector<std::filesystem::path> AbsentOf(const std::string& shp) {
  std::vector<std::filesystem::path> absent;
  for (const char* extension : {".shp", ".shx", ".dbf"}) {
    const std::filesystem::path file = MapKit::ShapefileMember(shp, extension);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) absent.push_back(file);
  }
  return absent;
}
// The stamps of `files`, in that order; nothing for one not there.
using Stamps = std::vector<std::optional<Platform::FileStamp>>;
Stamps StampsOf(const std::vector<std::filesystem::path>& files) {
  Stamps stamps;
  for (const std::filesystem::path& file : files) stamps.push_back(Platform::StampOf(file));
  return stamps;
}

// A set that did not read while its files were still changing: their stamps at the last look,
// and since when they have been so.
struct Unsettled {
  Stamps stamps;
  std::chrono::steady_clock::time_point since;
};
std::map<std::string, Unsettled>& UnsettledSets() {
  static std::map<std::string, Unsettled> sets;
  return sets;
}

// Whether the files of a set that did not read, as they were before the read (`before`) and
// are now, have stopped changing: the same as at the look before, and for kSettledMs by the
// looks or by the time the kernel last changed one (which no tool can set back). At the first
// look a change less than kRecentMs ago may be a writer's: looked at again. Not settled: the
// set is StillChanging, and looked at again.
bool Settled(const std::string& shp, const Stamps& before, const Stamps& now) {
  using std::chrono::milliseconds;
  const auto looked = std::chrono::steady_clock::now();
  auto& unsettled = UnsettledSets();
  const auto known = unsettled.find(shp);
  const bool first = known == unsettled.end();
  const auto since = !first && known->second.stamps == now ? known->second.since : looked;
  std::int64_t newest = 0;
  for (const auto& stamp : now)
    if (stamp) newest = std::max(newest, stamp->changedNs);
  const std::chrono::nanoseconds byLooks = looked - since,
                                 byKernel = std::chrono::system_clock::now().time_since_epoch() -
                                            std::chrono::nanoseconds(newest);
  const auto unchanged = std::max(byLooks, byKernel);
  const bool settled = before == now && (first ? unchanged >= milliseconds(kRecentMs)
                                               : since < looked && unchanged >= milliseconds(kSettledMs));
  if (settled) unsettled.erase(shp);
  else unsettled[shp] = {now, since};
  return settled;
}

// When the files of one save were last changed, in the user's local time.
std::string LastChanged(const std::vector<std::filesystem::path>& files) {
  std::int64_t newest = 0;
  for (const std::filesystem::path& file : files)
    if (const auto stamp = Platform::StampOf(file)) newest = std::max(newest, stamp->modifiedNs);
  return QDateTime::fromMSecsSinceEpoch(newest / 1'000'000).toString("yyyy-MM-dd hh:mm:ss").toStdString();
}

// The set's own files are there, but a synchronising tool has delivered part of another save
// or left a record of a save on another machine: not read until that changes.
bool AwaitsFiles(const std::string& shp) {
  return PartlyThere(shp) || MapKit::MarkedSaves(shp).size() > 1 || Platform::InterruptedSaveFound(MembersOf(shp));
}

// `layer` read again and shown in its place. A set that cannot be read takes a layer holding a
// change that was not saved (`unsaved`) off the window: it never shows what the files do not hold.
void ReadAgain(std::shared_ptr<MapKit::FileVectorLayer>& layer, const char* source, const Shown& shown, bool unsaved) {
  std::shared_ptr<MapKit::FileVectorLayer> fresh;
  try {
    fresh = Read(layer->Path(), source);
  } catch (...) {
    if (unsaved && shown) shown(nullptr);
    throw;
  }
  fresh->SetActive(layer->Active());
  if (shown) shown(fresh);
  layer = std::move(fresh);
}

}  // namespace

std::shared_ptr<MapKit::FileVectorLayer> Read(const std::string& shp, const char* source) {
  return ReadOrCreate(shp, nullptr, source);
}

std::shared_ptr<MapKit::FileVectorLayer> ReadOrCreate(const std::string& shp, const MapKit::Extent* extent,
                                                      const char* source) {
  Platform::KnownFileSet set(MembersOf(shp));
  std::shared_ptr<MapKit::FileVectorLayer> layer;
  bool none = false;
  try {
    // A save a kill stopped is finished or undone before the states are taken, and before
    // the set is judged there or not: an undone first save leaves no set.
    Platform::FinishInterruptedSave(set.Files());
  } catch (...) {
    // The files were not read, and no save of the set writes them while this fails: no copies
    // are made; the words say what the user can do.
    const Platform::Error error = Platform::AsError(std::current_exception(), source);
    Platform::Raise(error.Number(), source, error.Description() + "; no location is read or saved");
  }
  // Judged once a stopped save is settled (it may have a member hidden), and before anything
  // below may copy or create a file.
  none = !There(shp, source) && extent != nullptr;
  const Stamps before = StampsOf(set.Files());
  try {
    if (!none) {
      set.TakeStates();
      layer = std::dynamic_pointer_cast<MapKit::FileVectorLayer>(MapKit::OpenFileLayer(shp, kLayerName));
    }
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), source);
    // A member still being written (a tool over a slow link) is no damaged set yet.
    if (!Settled(shp, before, StampsOf(set.Files())))
      Platform::Raise(error.Number(), source,
                      error.Description() + "; its files changed less than a minute ago, as while a program is "
                                            "still writing them: nothing is kept aside yet, no location is read or "
                                            "saved, and My Locations is read again once they stop changing");
    bool there = false, copied = false;
    const auto& opened = set.States();
    for (std::size_t i = 0; i < set.Files().size(); ++i)
      if (std::filesystem::exists(set.Files()[i])) {
        there = true;
        // Only the version the open read: a member another program saved since is not it.
        if (i < opened.size() && opened[i])
          copied = Platform::KeepAside(set.Files()[i], ".bad", &*opened[i]).Copy.has_value() || copied;
      }
    // Only what was done is told: no copies where none were made.
    const std::string kept = copied  ? "the files are kept as they are, with copies beside them, and "
                             : there ? "the files are kept as they are, and "
                                     : "";
    Platform::Raise(error.Number(), source, error.Description() + "; " + kept + "no location is saved");
  }
  if (none) return Create(shp, *extent);
  if (!layer) Platform::Raise(13, source, "Type mismatch: \"" + shp + "\" is no shapefile");
  UnsettledSets().erase(shp);
  layer->AddField("Type", MapKit::XgisFieldTypeString, kNameWidth, 0);
  layer->AddField("Name", MapKit::XgisFieldTypeString, kNameWidth, 0);
  Remember(layer, std::move(set));
  return layer;
}

bool PartlyThere(const std::string& shp) {
  const std::size_t absent = AbsentOf(shp).size();
  return absent > 0 && absent < 3;
}

bool There(const std::string& shp, const char* source) {
  const std::vector<std::filesystem::path> absent = AbsentOf(shp);
  if (absent.size() == 3) return false;
  if (!absent.empty()) {
    const bool one = absent.size() == 1;
    const std::string named = "\"" + absent[0].string() + "\"" + (one ? "" : " and \"" + absent[1].string() + "\"");
    Platform::Raise(53, source,
                    "File not found: " + named + (one ? " is" : " are") +
                        " not there beside the other files of My Locations; no location is read or saved, and "
                        "My Locations is read again once " + (one ? "it is" : "they are") + " there");
  }
  const auto saves = MapKit::MarkedSaves(shp);
  if (saves.size() < 2) return true;
  std::vector<std::vector<std::string>> named;
  for (const auto& save : saves) {
    named.emplace_back();
    for (const std::filesystem::path& file : save) named.back().push_back("\"" + file.string() + "\"");
    named.back().back() += " (last changed " + LastChanged(save) + ")";
  }
  // A tool that keeps each machine's files of two saves never delivers one whole: the user takes one.
  Platform::Raise(321, source,
                  "Invalid file format: " + MapKit::DifferentSavesInWords(named) +
                      ": the files of My Locations come from different saves, as where a synchronising tool has "
                      "delivered part of a save made on another machine, or kept files of each machine's save; no "
                      "location is read or saved, and nothing is written over. My Locations is read again by itself "
                      "once its .shp, .shx and .dbf are of one save. To take one save whole, copy that save's .shp, "
                      ".shx and .dbf from the machine that made it, or from the synchronising tool's copies of them, "
                      "over these");
}

bool StillChanging(const std::string& shp) { return UnsettledSets().contains(shp); }

bool Waiting(const std::string& shp) { return AwaitsFiles(shp) || StillChanging(shp); }

void CheckReadable(const std::string& shp, const char* source) {
  if (AbsentOf(shp).size() < 3) Read(shp, source);
}

void ReadAgainOnceWhole(const std::string& shp, QObject* window, const std::function<bool()>& readAgain) {
  if (!Waiting(shp)) return;
  const QString name = "My Locations read again: " + QString::fromStdString(shp);
  if (window->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly)) return;
  // Looked at while it waits, not watched: a folder on a network file system tells no change.
  auto* timer = new QTimer(window);
  timer->setObjectName(name);
  timer->setInterval(kWaitLookMs);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, shp, readAgain] {
    if (AwaitsFiles(shp)) return;
    // Stopped while it reads, and kept: a read refused again waits on this watch.
    timer->stop();
    if (!readAgain() || Waiting(shp)) {
      timer->start();
      return;
    }
    timer->setObjectName({});
    timer->deleteLater();
  });
  timer->start();
}

std::shared_ptr<MapKit::Layer> OpenLayer(const std::string& path, const std::string& title, const char* source) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (title == kLayerName && extension.size() == 4 && QString::fromStdString(extension).compare(".shp", Qt::CaseInsensitive) == 0)
    return Read(path, source);
  return MapKit::OpenFileLayer(path, title);
}

std::shared_ptr<MapKit::FileVectorLayer> Create(const std::string& shp, const MapKit::Extent& extent) {
  // A link that leads nowhere is refused by the save, in words, and no layer is made.
  auto layer = std::make_shared<MapKit::FileVectorLayer>();
  layer->SetName(kLayerName);
  layer->AddField("Type", MapKit::XgisFieldTypeString, kNameWidth, 0);
  layer->AddField("Name", MapKit::XgisFieldTypeString, kNameWidth, 0);
  layer->Build(shp, extent, MapKit::XgisShapeTypePoint);
  Platform::KnownFileSet set(MembersOf(shp));
  set.TakeStates();
  Remember(layer, std::move(set));
  return layer;
}

bool Change(std::shared_ptr<MapKit::FileVectorLayer>& layer, const char* source,
            const std::function<bool(MapKit::FileVectorLayer&)>& change, const Shown& shown) {
  constexpr int kAttempts = 3;
  const std::string path = layer->Path();
  for (int attempt = 1;; ++attempt) {
    // A member gone is no change to the known set, but one taken away while the others stay
    // makes a set that is not read, nor written.
    if (!KnownSetOf(layer).StillAsKnown() || PartlyThere(path)) ReadAgain(layer, source, shown, attempt > 1);
    if (!change(*layer)) return false;
    bool saved = false;
    try {
      saved = KnownSetOf(layer).SaveIfStillAsKnown(
          [&](const Platform::KnownFileSet::SetCheck& mayReplace) {
            // One taken away during the save: nothing replaced, and the next attempt reads it.
            return layer->SaveAll([&](const auto& set) { return !PartlyThere(path) && mayReplace(set); });
          });
    } catch (...) {
      // The window shows what the files hold, not the change that failed.
      try {
        ReadAgain(layer, source, shown, true);
      } catch (...) {
      }
      throw;
    }
    if (saved) return true;
    // Changed by another program while it was saved: the set is no longer known, and the next
    // attempt reads it again.
    if (attempt == kAttempts) {
      ReadAgain(layer, source, shown, true);
      Platform::Raise(75, source, "\"" + path + "\" was changed by another program during each of " +
                                      std::to_string(kAttempts) + " saves; the locations are left as they are there");
    }
  }
}

}  // namespace NBRClient::LocationSet
