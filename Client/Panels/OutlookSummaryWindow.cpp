/*
 * Lists the convective outlooks in effect. The constructor subscribes to the tracking manager's
 * update and selection events; an update rebuilds all rows from the collection, and a selection
 * hands the outlook's index to the base class. Double-clicking does not depend on the rows: it
 * opens one fixed page.
 */
#include "OutlookSummaryWindow.h"

#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {

// Column 0 is the icon, so the row.Set calls in STM_OnOutlookUpdate start at 1 and must follow
// this order.
const SummaryWindow::Kind& OutlookSummaryWindow::KindOf() {
  static const Kind kind{"OutlookSummaryWindow",
                         "Outlook",
                         "No Convective Outlooks currently in effect",
                         35,
                         true,
                         false,
                         false,
                         {{"Icon", "", 300},
                          {"Type", "Type", 2500},
                          {"TimeIssued", "Time Issued", 1440},
                          {"TimeExpires", "Time Expires", 1440}}};
  return kind;
}

QString OutlookSummaryWindow::TypeText(NBRSTManager::OutlookStormType type) {
  using T = NBRSTManager::OutlookStormType;
  switch (type) {
    case T::General: return "General Thunderstorms";
    case T::Slight: return "Slight Risk";
    case T::Moderate: return "Moderate Risk";
    case T::High: return "High Risk";
    // Catches values outside the four named categories, so a type the list does not know still
    // gets a row with a readable text.
    default: return "Unknown";
  }
}

QUrl OutlookSummaryWindow::OutlookURL() { return StormPredictionCenterPage("/products/outlook/day1otlk.html"); }

OutlookSummaryWindow::OutlookSummaryWindow(Host host, QWidget* parent)
    : SummaryWindow(KindOf(), std::move(host), parent) {
  // Checks the member, since the host parameter has already been moved into the base class.
  // Without a tracking manager nothing is subscribed and the list gets no updates from here.
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnOutlookUpdate,
         [this](std::shared_ptr<NBRSTManager::OutlookCollection> WC) { STM_OnOutlookUpdate(WC); });
  Listen(host_.StormTracking->OnOutlookSelected,
         [this](std::shared_ptr<NBRSTManager::Outlook> W) { STM_OnOutlookSelected(W); });
}

void OutlookSummaryWindow::STM_OnOutlookUpdate(const std::shared_ptr<NBRSTManager::OutlookCollection>& WC) {
  // Null stands for no outlooks: an empty collection takes its place, and the rebuild and the
  // caption both see a count of 0.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::OutlookCollection>();
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& o : *collection) {
          SummaryRow row = NewRow(o->Index);
          row.Icon = "Outlook";
          row.Set(1, TypeText(o->OutlookType));
          // The time is passed twice, as local text to read and as the original date value, which
          // keeps the true order that the text may not have.
          row.Set(2, Util::FormatLocalDateTime(o->TimeIssued), o->TimeIssued);
          row.Set(3, Util::FormatLocalDateTime(o->TimeExpires), o->TimeExpires);
          rows.push_back(std::move(row));
        }
      },
      [&] { return CountCaption("Convective Outlooks", collection->LastUpdated, collection->Count(), "Outlooks"); },
      "OutlookSummary:OutlookUpdate");
}

void OutlookSummaryWindow::STM_OnOutlookSelected(const std::shared_ptr<NBRSTManager::Outlook>& W) {
  // A null selection is ignored, leaving the list as it was.
  if (W) Selected(W->Index);
}

void OutlookSummaryWindow::DblClick() { OpenLink(OutlookURL()); }

}  // namespace NBRClient
