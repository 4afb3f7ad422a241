/*
 * Lists the warnings in effect and leads from a row to its bulletin page. Each update from storm
 * tracking replaces the rows as a whole and keeps the collection behind them; a selection event
 * then picks a row by its key. The link is put together from two cells of the selected row and
 * from the issue time in the kept collection, so the cell numbers must agree between the column
 * list, the row filling and the link.
 */
#include "WarningSummaryWindow.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {

const SummaryWindow::Kind& WarningSummaryWindow::KindOf() {
  // The place of an entry in this list is the cell number used elsewhere: Type is 1, Distance 8,
  // Station 9 and WID 10. Moving a column means changing the numbers in the update and in
  // BulletinURL as well.
  static const Kind kind{"WarningSummaryWindow",
                         "Warning",
                         "No Warnings currently in effect",
                         300,
                         true,
                         true,
                         false,
                         {{"Icon", "", 300},
                          {"Type", "Type", 2500},
                          {"Direction", "Direction", 1200},
                          {"Speed", "Speed", 1200},
                          {"Reason", "Reason", 0},
                          {"TimeIssued", "Time Issued", 1440},
                          {"TimeExpires", "Time Expires", 1440},
                          {"Counties", "Counties", 3000},
                          {"", "Distance", 1440},
                          {"Station", "Station", 1200},
                          {"WID", "WID", 0}}};
  return kind;
}

QString WarningSummaryWindow::TypeIcon(NBRSTManager::StormType type) {
  // One text each, shared by every row that shows it.
  static const QString tornado = "TOR", severe = "SVR", flood = "FFW";
  switch (type) {
    case NBRSTManager::StormType::Tornado: return tornado;
    case NBRSTManager::StormType::Severe: return severe;
    case NBRSTManager::StormType::FlashFlood: return flood;
    // Other types yield a null string, which compares equal to "", so the row has no icon key.
    default: return {};
  }
}

namespace {

// The texts that many warnings show alike (type, motion, times, office, reason, counties),
// made once per rebuild and shared by the rows that show them.
class SharedTexts {
 public:
  // One lookup both finds and inserts; the conversion runs only for a text not met before. The
  // reference survives later insertions, because an unordered_map does not move its elements on a
  // rehash, but it ends with this object.
  const QString& Of(const std::string& text) {
    auto [at, made] = texts_.try_emplace(text);
    if (made) at->second = QString::fromStdString(text);
    return at->second;
  }

 private:
  std::unordered_map<std::string, QString> texts_;
};

}  // namespace

WarningSummaryWindow::WarningSummaryWindow(Host host, QWidget* parent) : SummaryWindow(KindOf(), std::move(host), parent) {
  // The parameter has already been moved into the base, so only the member may be read here.
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnWarningUpdate,
         [this](std::shared_ptr<NBRSTManager::WarningCollection> WC) { STM_OnWarningUpdate(WC); });
  Listen(host_.StormTracking->OnWarningSelected,
         [this](std::shared_ptr<NBRSTManager::Warning> W) { STM_OnWarningSelected(W); });
}

void WarningSummaryWindow::STM_OnWarningUpdate(const std::shared_ptr<NBRSTManager::WarningCollection>& WC) {
  // A null collection counts as an empty one, so the code below can use it without a check.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::WarningCollection>();
  // BulletinURL looks up the issue time here later.
  shown_ = collection;
  // Read once, so that all rows of this rebuild measure from the same point.
  const GPSFix user = UserPosition();
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        SharedTexts shared;
        for (const auto& w : *collection) {
          SummaryRow row = NewRow(w->Index);
          row.Icon = TypeIcon(w->WarningType);
          row.Set(1, shared.Of(w->WarningTypeString()));
          // A negative direction or speed means that none was given, and the cell stays empty; 0
          // is a value and is shown.
          if (w->Direction >= 0) row.Set(2, shared.Of(Util::FormatDirection(w->Direction)), w->Direction);
          if (w->Speed >= 0) row.Set(3, shared.Of(Util::FormatMph(w->Speed)), w->Speed);
          row.Set(4, shared.Of(w->Reason));
          row.Set(5, shared.Of(Util::FormatLocalTime(w->TimeIssued)), w->TimeIssued);
          row.Set(6, shared.Of(Util::FormatLocalTime(w->TimeExpires)), w->TimeExpires);
          row.Set(7, shared.Of(w->Counties));
          row.Set(9, shared.Of(w->Station));
          row.Set(10, w->ID);
          // A warning without points has no centre and so no distance.
          if (w->CoordinateCollection && !w->CoordinateCollection->Empty()) {
            // The centre is the plain mean of the points: (34.5, -97.5) and (35.5, -96.5) give
            // 35.0, -97.0. Y is the latitude and X the longitude, hence the order in the next
            // call.
            const MapPoint centre = Util::CalculateAverage(*w->CoordinateCollection);
            const double miles = Util::GetRange(user.latitude, user.longitude, centre.Y, centre.X);
            row.Set(8, Util::FormatMiles(miles), miles);
          }
          rows.push_back(std::move(row));
        }
      },
      [&] { return CountCaption("Warning Summary", collection->LastUpdated, collection->Count(), "Warnings"); },
      "WarningSummary:WarningUpdate");
}

void WarningSummaryWindow::STM_OnWarningSelected(const std::shared_ptr<NBRSTManager::Warning>& W) {
  if (W) Selected(W->Index);
}

QUrl WarningSummaryWindow::BulletinURL() const {
  const int row = SelectedRow();
  if (row < 0) return {};
  // The issue time as the feed gave it, in UTC: the shown local time has lost its day.
  std::optional<Platform::Date> issued;
  // Before the first update there is no collection, and a key it lacks must not be looked up; in
  // both cases the link goes out with an empty issue time.
  if (shown_ && shown_->Contains(Model()->Row(row).Key)) issued = shown_->Item(Model()->Row(row).Key)->TimeIssued;
  return BulletinURL(host_.WebSite, Model()->Text(row, 10).toStdString(), Model()->Text(row, 9).toStdString(), issued);
}

QUrl WarningSummaryWindow::BulletinURL(const std::string& site, const std::string& id, const std::string& office,
                                       std::optional<Platform::Date> issuedUtc) {
  QString issued;
  if (issuedUtc) {
    const Platform::CivilTime t = Platform::Split(*issuedUtc);
    char text[16];
    // Day, hour and minute, two digits each: the 5th at 18:30 gives "051830". The remainders keep
    // each part short enough for the buffer.
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.day % 100, t.hour % 100, t.minute % 100);
    issued = QString::fromLatin1(text);
  }
  QUrl url = MakerPage(site, "/app/viewwarnings.asp");
  // Each value is escaped before joining, so an "&" or "#" from the feed cannot begin another
  // parameter or cut the query short: "1&admin=1" becomes "1%26admin%3D1". Tolerant mode keeps
  // these escapes as they are.
  url.setQuery("id=" + QUrl::toPercentEncoding(QString::fromStdString(id)) +
                   "&office=" + QUrl::toPercentEncoding(QString::fromStdString(office)) +
                   "&issued=" + QUrl::toPercentEncoding(issued),
               QUrl::TolerantMode);
  return url;
}

void WarningSummaryWindow::DblClick() { OpenLink(BulletinURL()); }

}  // namespace NBRClient
