/*
 * Fills a SummaryWindow list with mesoscale discussions and builds the web address of the selected
 * one. Manager updates rebuild the rows, and manager selections are passed to the base class by
 * the discussion's Index. A double click reads the number back from the selected row's ID column.
 */
#include "MDSummaryWindow.h"

#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {

// The order of the columns is a contract: STM_OnMDUpdate fills them by position, 1 to 4, and
// DiscussionURL reads the ID from position 4. Moving a column means changing both.
const SummaryWindow::Kind& MDSummaryWindow::KindOf() {
  static const Kind kind{"MDSummaryWindow",
                         "MD",
                         "No Mesoscale Discussions currently in effect",
                         70,
                         true,
                         false,
                         false,
                         {{"Icon", "", 300},
                          {"Type", "Type", 2500},
                          {"TimeIssued", "Time Issued", 1440},
                          {"TimeExpires", "Time Expires", 1440},
                          {"ID", "ID", 1440}}};
  return kind;
}

QString MDSummaryWindow::TypeText(NBRSTManager::MDStormType type) {
  using T = NBRSTManager::MDStormType;
  switch (type) {
    case T::TornadoWatch: return "Tornado Watch";
    case T::SevereWatch: return "Severe Thunderstorm Watch";
    case T::SeverePotential: return "Severe Thunderstorm Potential";
    case T::HeavyRain: return "Heavy Rain";
    case T::HeavySnow: return "Heavy Snow";
    case T::FreezingRain: return "Freezing Rain";
    case T::MixedPrecip: return "Mixed Precipitation";
    default: return "Other";
  }
}

MDSummaryWindow::MDSummaryWindow(Host host, QWidget* parent) : SummaryWindow(KindOf(), std::move(host), parent) {
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnMDUpdate, [this](std::shared_ptr<NBRSTManager::MDCollection> WC) { STM_OnMDUpdate(WC); });
  Listen(host_.StormTracking->OnMDSelected, [this](std::shared_ptr<NBRSTManager::MD> W) { STM_OnMDSelected(W); });
}

void MDSummaryWindow::STM_OnMDUpdate(const std::shared_ptr<NBRSTManager::MDCollection>& WC) {
  // A null collection is treated as an empty one, so the list is still rebuilt, with a count of 0.
  // The lambdas below hold this local by reference and are valid only during this call.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::MDCollection>();
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& md : *collection) {
          SummaryRow row = NewRow(md->Index);
          row.Icon = "MD";
          row.Set(1, TypeText(md->MDType));
          row.Set(2, Util::FormatLocalTime(md->TimeIssued), md->TimeIssued);
          row.Set(3, Util::FormatLocalTime(md->TimeExpires), md->TimeExpires);
          row.Set(4, md->ID, NumberOf(md->ID));
          rows.push_back(std::move(row));
        }
      },
      [&] {
        return CountCaption("Mesoscale Discussions", collection->LastUpdated, collection->Count(), "Discussions");
      },
      "MDSummary:MDUpdate");
}

void MDSummaryWindow::STM_OnMDSelected(const std::shared_ptr<NBRSTManager::MD>& W) {
  if (W) Selected(W->Index);
}

QUrl MDSummaryWindow::DiscussionURL() const {
  const int row = SelectedRow();
  if (row < 0) return {};
  // The ID is percent-encoded first, so a slash in it cannot add a path level. TolerantMode then
  // keeps those escapes as they are, where the default mode would encode the percent signs again.
  // An ID of 0123 gives /products/md/md0123.html.
  QUrl url = StormPredictionCenterPage({});
  url.setPath("/products/md/md" + QString::fromLatin1(QUrl::toPercentEncoding(Model()->Text(row, 4))) + ".html",
              QUrl::TolerantMode);
  return url;
}

void MDSummaryWindow::DblClick() { OpenLink(DiscussionURL()); }

}  // namespace NBRClient
