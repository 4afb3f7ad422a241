/*
 * Lists the positions that other users reported. An update from the tracking manager rebuilds
 * every row, counting the mobile users on the way for the caption. While rows are built, a step
 * name follows the progress so that an error report can tell where it stopped. A selection that
 * matches no row is reported as an error and does not reach the feed.
 */
#include "PosTrackSummaryWindow.h"

#include "ClientContext.h"
#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {
namespace {

// In characters of the converted text, not bytes.
constexpr int kCommentLength = 50;

}  // namespace

// STM_OnPositionUpdate addresses these columns by position, though not in order: the distance in
// column 5 is filled last. Moving a column means changing its number there.
const SummaryWindow::Kind& PosTrackSummaryWindow::KindOf() {
  static const Kind kind{"PosTrackSummaryWindow",
                         "Position",
                         "No Positions reported in the last few hours",
                         300,
                         false,
                         true,
                         false,
                         {{"Icon", "", 405},
                          {"Callsign", "Callsign", 2000},
                          {"Location", "Location", 1000},
                          {"Comment", "Comment", 4000},
                          {"LastReport", "Last Report", 1440},
                          {"", "Distance", 1440},
                          {"Latitude", "Latitude", 1440},
                          {"Longitude", "Longitude", 1440},
                          {"Dir", "Direction", 1001},
                          {"GroupCode", "Group Code", 1440}}};
  return kind;
}

QString PosTrackSummaryWindow::IconKey(std::int16_t icon) {
  // The range matches the 25 numbered icons that PanelIcon can draw. Other numbers, negative ones
  // included, use "Custom", which has an entry of its own there.
  return icon >= 0 && icon <= 24 ? "Icon" + QString::number(icon) : QStringLiteral("Custom");
}

PosTrackSummaryWindow::PosTrackSummaryWindow(Host host, QWidget* parent)
    : SummaryWindow(KindOf(), std::move(host), parent) {
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnPositionUpdate,
         [this](std::shared_ptr<NBRSTManager::PositionCollection> WC) { STM_OnPositionUpdate(WC); });
  Listen(host_.StormTracking->OnPositionSelected,
         [this](std::shared_ptr<NBRSTManager::Position> W) { STM_OnPositionSelected(W); });
}

void PosTrackSummaryWindow::STM_OnPositionUpdate(const std::shared_ptr<NBRSTManager::PositionCollection>& WC) {
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::PositionCollection>();
  const GPSFix user = UserPosition();
  // Counted while the rows are built and read by the caption lambda, so the caption is right only
  // if it is made after the rows.
  std::int32_t mobile = 0;
  // The last field step completed, for the error report.
  std::string step;
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& p : *collection) {
          SummaryRow row = NewRow(p->Index);
          row.Icon = IconKey(p->Icon);
          step = "Icon";
          // A direction of -1 marks a home position. From 0 up it is a heading; other negative
          // values count as mobile but leave the Direction column blank.
          if (p->Direction == -1) {
            row.Set(2, QStringLiteral("Home"));
            step = "DirectionHome";
          } else {
            row.Set(2, QStringLiteral("Mobile"));
            if (p->Direction >= 0) row.Set(8, Util::FormatDirection(p->Direction), p->Direction);
            ++mobile;
            step = "DirectionMobile";
          }
          // Other users' texts are shown as plain text, as received.
          row.Set(1, p->Label);
          step = "Callsign";
          // Cut after conversion to QString, so the cut cannot split a multi-byte character of the
          // received text.
          row.Set(3, QString::fromStdString(p->Comment).left(kCommentLength));
          step = "Comment";
          row.Set(4, Util::FormatTimePast(p->ReportDate), p->ReportDate);
          step = "Last Report";
          row.Set(6, Util::FormatLatitude(p->Latitude), p->Latitude);
          step = "Lat";
          row.Set(7, Util::FormatLongitude(p->Longitude), p->Longitude);
          step = "Lon";
          // A code of "0" means no group, so the cell stays blank.
          if (p->GroupCode != "0") row.Set(9, p->GroupCode);
          // This name stays in place through the distance and on into the next row until its icon
          // is set, so a report ending in "GroupCode" can also mean one of those steps.
          step = "GroupCode";
          const double miles = Util::GetRange(p->Latitude, p->Longitude, user.latitude, user.longitude);
          row.Set(5, Util::FormatMiles(miles), miles);
          rows.push_back(std::move(row));
        }
      },
      [&] {
        return "Position Tracking (" + Util::FormatLocalTime(collection->LastUpdated) + ", " +
               std::to_string(collection->Count()) + " Positions, " + std::to_string(mobile) + " Mobile)";
      },
      [&] { return "PosTrackSummaryWindow:STM_OnPositionUpdate:" + step; });
}

void PosTrackSummaryWindow::STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W) {
  try {
    if (!W) return;
    // Unlike in the other lists shown here, the result of Selected is checked. The error raised is
    // caught just below and reported, so it does not reach the code that sent the selection.
    if (!Selected(W->Index))
      Platform::Raise(Platform::InvalidArgument, "PosTrackSummaryWindow",
                      "No position \"" + W->Index + "\" in the list");
  } catch (...) {
    ReportCaught("PosTrackSummaryWindow:STM_OnPositionSelected");
  }
}

}  // namespace NBRClient
