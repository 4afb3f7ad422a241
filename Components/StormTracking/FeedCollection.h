#pragma once
// The collections handed out by the storm data manager. A feed collection carries the time
// stamp of the feed that filled it; the two detection collections of a storm cell do not.
#include "Collection.h"
#include "DateTime.h"

namespace NBRSTManager {

struct Warning;
struct Watch;
struct MD;
struct Outlook;
class StormAttribute;
struct Meso;
struct TVS;
struct METAR;
struct Report;
struct Position;

template <typename T>
class FeedCollection : public Platform::Collection<T> {
 public:
  Platform::Date LastUpdated = 0;
};

using WarningCollection = FeedCollection<Warning>;
using WatchCollection = FeedCollection<Watch>;
using MDCollection = FeedCollection<MD>;
using OutlookCollection = FeedCollection<Outlook>;
using StormAttributeCollection = FeedCollection<StormAttribute>;
using METARCollection = FeedCollection<METAR>;
using ReportCollection = FeedCollection<Report>;
using PositionCollection = FeedCollection<Position>;
using MesoCollection = Platform::Collection<Meso>;
using TVSCollection = Platform::Collection<TVS>;

}  // namespace NBRSTManager
