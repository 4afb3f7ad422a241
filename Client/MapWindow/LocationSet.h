#pragma once
// The user's locations on disk: the points of one shapefile set (MyLocations.shp and the files
// saved with it), read whole and changed only from the set as it is on disk, saved as one. The
// map windows show what it reads and saves; it needs none of them.
#include <functional>
#include <memory>
#include <string>

#include "Extent.h"
#include "FileVectorLayer.h"

class QObject;

namespace NBRClient::LocationSet {

inline constexpr char kLayerName[] = "My Locations";
inline constexpr int kNameWidth = 35;  // bytes of the Name and Type fields

// The set at `shp` read whole into a layer of its own, known to hold it. A save of the set a
// kill stopped is settled first, and told; a record that is not the user's own, or one another
// save holds past a short wait, is left as it is and the set read as it is. A set not all There
// is refused, nothing copied. A set that does not read whole (files of different saves among
// them too) is kept aside, each file copied beside it, and never written over: raises the
// reason under `source`; but only once its files have stopped changing (their sizes and
// times the same at this read and the one before, for kSettledMs; kRecentMs at the first):
// before that it is StillChanging, refused with nothing copied, and looked at again.
std::shared_ptr<MapKit::FileVectorLayer> Read(const std::string& shp, const char* source);

// Whether any of the set's own files (.shp, .shx, .dbf, under the names the shapefile reader
// finds) is at `shp`: false where none is. Where some are and others not, or where their save
// marks say they are of different saves (a synchronising tool delivers them one at a time, or
// keeps each machine's files of two saves), it raises, under `source`, words that name them,
// when each save's files last changed and how to take one save whole: such a set is neither
// read nor written, and is read again once they are there and of one save (ReadAgainOnceWhole).
bool There(const std::string& shp, const char* source);
// Some of the set's own files there and others not: one a synchronising tool is still delivering.
bool PartlyThere(const std::string& shp);
// The last read of the set at `shp` failed while its files were still changing.
bool StillChanging(const std::string& shp);
// Partly there, its files of different saves, or a record of a save beside it (another
// machine's, say): a set not read until that changes; or StillChanging.
bool Waiting(const std::string& shp);
// Raises, under `source`, why the set at `shp` cannot be read, as Read does; nothing where none
// of its own files is there or it reads.
void CheckReadable(const std::string& shp, const char* source);

// How often a set that is Waiting is looked at again.
inline constexpr int kWaitLookMs = 1000;
// How long the files of a set that does not read stay the same, from one look at them to the
// next, before it is called damaged (a tool over a slow link may pause for seconds between
// pieces); and how long ago a file must have changed for a set to be called so at the first look.
inline constexpr int kSettledMs = 10 * kWaitLookMs;
inline constexpr int kRecentMs = 60 * 1000;
// Where the set at `shp` is Waiting, looks at it every kWaitLookMs while `window` lives and,
// once it is there, of one save and without a record, calls `readAgain`; false from it: not
// now (StillChanging, say), looked at again. One watch per window and set.
void ReadAgainOnceWhole(const std::string& shp, QObject* window, const std::function<bool()>& readAgain);

// The set at `shp` as Read reads it; where none is there once a save of it a kill stopped is
// settled (`extent` given), a new, empty one as Create makes it.
std::shared_ptr<MapKit::FileVectorLayer> ReadOrCreate(const std::string& shp, const MapKit::Extent* extent,
                                                      const char* source);

// A custom layer's file opened under `title`: the layer "My Locations" from a shapefile through
// Read, which alone finishes a save of the set a kill stopped; any other file as it is, with
// nothing beside it renamed, removed or written.
std::shared_ptr<MapKit::Layer> OpenLayer(const std::string& path, const std::string& title, const char* source);

// A new, empty set of points at `shp`, known to hold it.
std::shared_ptr<MapKit::FileVectorLayer> Create(const std::string& shp, const MapKit::Extent& extent);

// Where a layer read again is shown in place of the one it replaces; given nothing where the set
// could not be read again and the one shown holds a change that was not saved.
using Shown = std::function<void(const std::shared_ptr<MapKit::FileVectorLayer>& fresh)>;

// Applies `change` (false: nothing to change) to the set as it is on disk and saves it as one,
// only while every file still holds what `layer` was read from or saved as. A layer not known
// to hold the set, or another program's save in between, has the set read again (`layer` then
// the new one, shown through `shown`) and the change applied to that; three such saves in a row
// raise error 75 with the set read again. A save that fails has the set read again and raises
// its error. Returns what `change` returned.
bool Change(std::shared_ptr<MapKit::FileVectorLayer>& layer, const char* source,
            const std::function<bool(MapKit::FileVectorLayer&)>& change, const Shown& shown = {});

}  // namespace NBRClient::LocationSet
