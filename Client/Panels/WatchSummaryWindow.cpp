/*
 * Lists the watches and leads from a row to its page at the Storm Prediction Center. Storm
 * tracking's update event rebuilds all rows, and its selection event picks one by key. The page
 * address needs nothing but the number in the selected row's cell 4, so no collection is kept
 * between updates.
 */
#include "WatchSummaryWindow.h"

#include "StormTrackingManager.h"
#include "Util.h"
#include "WarningSummaryWindow.h"

namespace NBRClient {

const SummaryWindow::Kind& WatchSummaryWindow::KindOf() {
  // The order sets the cell numbers: the update fills cells 1 to 4, and WatchURL reads the number
  // back from cell 4.
  static const Kind kind{"WatchSummaryWindow",
                         "Watch",
                         "No Watches currently in effect",
                         90,
                         true,
                         false,
                         false,
                         {{"Icon", "", 300},
                          {"Type", "Type", 2500},
                          {"TimeIssued", "Time Issued", 1440},
                          {"TimeExpires", "Time Expires", 1440},
                          {"ID", "ID", 1440}},
                         "Watch"};
  return kind;
}

WatchSummaryWindow::WatchSummaryWindow(Host host, QWidget* parent) : SummaryWindow(KindOf(), std::move(host), parent) {
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnWatchUpdate,
         [this](std::shared_ptr<NBRSTManager::WatchCollection> WC) { STM_OnWatchUpdate(WC); });
  Listen(host_.StormTracking->OnWatchSelected,
         [this](std::shared_ptr<NBRSTManager::Watch> W) { STM_OnWatchSelected(W); });
}

void WatchSummaryWindow::STM_OnWatchUpdate(const std::shared_ptr<NBRSTManager::WatchCollection>& WC) {
  // Null is taken as no watches: the rows are emptied and the caption counts 0.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::WatchCollection>();
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& w : *collection) {
          SummaryRow row = NewRow(w->Index);
          // Watches share the icon keys of the warnings.
          row.Icon = WarningSummaryWindow::TypeIcon(w->WatchType);
          row.Set(1, w->WatchTypeString());
          row.Set(2, Util::FormatLocalDateTime(w->TimeIssued), w->TimeIssued);
          row.Set(3, Util::FormatLocalDateTime(w->TimeExpires), w->TimeExpires);
          row.Set(4, w->ID, NumberOf(w->ID));
          rows.push_back(std::move(row));
        }
      },
      [&] { return CountCaption("Watch Summary", collection->LastUpdated, collection->Count(), "Watches"); },
      "WatchSummary:WatchUpdate");
}

void WatchSummaryWindow::STM_OnWatchSelected(const std::shared_ptr<NBRSTManager::Watch>& W) {
  // A null watch leaves the selection as it was.
  if (W) Selected(W->Index);
}

QUrl WatchSummaryWindow::WatchURL() const {
  const int row = SelectedRow();
  if (row < 0) return {};
  // The watch number padded with zeros to four digits; a longer one keeps its last four.
  const QString number = ("0000" + Model()->Text(row, 4)).right(4);
  QUrl url = StormPredictionCenterPage({});
  // "245" becomes "0000245", then "0245", and the page is ww0245.html. Escaping keeps a "/" in the
  // number from adding a path level.
  url.setPath("/products/watch/ww" + QString::fromLatin1(QUrl::toPercentEncoding(number)) + ".html",
              QUrl::TolerantMode);
  return url;
}

void WatchSummaryWindow::DblClick() { OpenLink(WatchURL()); }

}  // namespace NBRClient
