/*
 * Lists storm reports as rows of a summary window and keeps the list in step with the storm
 * tracking manager. The constructor subscribes to two events: an update rebuilds the whole list
 * from the collection it brings, and a selection passes the report's index to the base class. The
 * base class does the rebuilding and calls back for the rows and the caption. Times that cannot be
 * read are gathered during a rebuild and reported once after it.
 */
#include "ReportSummaryWindow.h"

#include "ClientContext.h"
#include "Convert.h"
#include "Error.h"
#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {

namespace {

// The reports whose times could not be read in one rebuild, told in one console line: a feed
// whose every time is written in another form would otherwise write a line a report.
class UnreadableTimes {
 public:
  int Count() const { return count_; }
  // Called in the handler of the first, later ones without an error being raised.
  void Add(const std::string& index) {
    // The count is raised on every call, but only the first call, which still sees zero, goes on
    // to store an error and an index.
    if (count_++ > 0) return;
    // std::current_exception gives the error only while a handler is running, so the first call
    // must come from inside a catch block.
    first_ = Platform::AsError(std::current_exception());
    firstIndex_ = index;
  }
  // Writes nothing when every time was read. With 3 failures among 40 reports the line starts "3
  // of 40 reports' times could not be read" and then gives the first failing report's index and
  // error text.
  void Report(const std::string& source, std::int32_t reports) const {
    if (count_ == 0) return;
    ReportError(source, Platform::Error(first_.Number(), source,
                                        std::to_string(count_) + " of " + std::to_string(reports) +
                                            " reports' times could not be read; the first, report " + firstIndex_ +
                                            ": " + first_.Description()));
  }

 private:
  int count_ = 0;
  Platform::Error first_{0, "", ""};
  std::string firstIndex_;
};

}  // namespace

// The position of a column in this list is the number that row.Set uses in STM_OnReportUpdate:
// Icon is 0, Type 1, Time 2, and Distance 8 before Latitude 9 and Longitude 10. Inserting or
// moving a column means renumbering those calls. The object is built on the first call and shared
// afterwards.
const SummaryWindow::Kind& ReportSummaryWindow::KindOf() {
  static const Kind kind{"ReportSummaryWindow",
                         "Report",
                         "No Storm Reports received in the last 3 hours",
                         500,
                         true,
                         true,
                         false,
                         {{"Icon", "", 405},
                          {"Type", "Type", 885},
                          {"Time", "Time", 885},
                          {"Scale", "Scale", 885},
                          {"Location", "Location", 1200},
                          {"County", "County", 1200},
                          {"State", "State", 600},
                          {"Comment", "Comment", 4500},
                          {"", "Distance", 1440},
                          {"Latitude", "Latitude", 1440},
                          {"Longitude", "Longitude", 1440}}};
  return kind;
}

// Hail of "175" becomes 1.75 with " in", and wind of "60" becomes "60 mph"; a measure that is not
// numeric is shown as it came. Unlike the card's MeasureText, this keeps "UNK".
std::string ReportSummaryWindow::ScaleText(const NBRSTManager::Report& report) {
  if (report.ReportType == "Tornado") return report.Measure;
  if (report.ReportType == "Hail")
    return Platform::IsNumeric(report.Measure) ? Platform::FromDouble(Platform::ToDouble(report.Measure) / 100) + " in"
                                               : report.Measure;
  if (report.ReportType == "Wind")
    return Platform::IsNumeric(report.Measure) ? report.Measure + " mph" : report.Measure;
  return "";
}

QUrl ReportSummaryWindow::ReportsURL() { return StormPredictionCenterPage("/climo/reports/last3hours.html"); }

ReportSummaryWindow::ReportSummaryWindow(Host host, QWidget* parent)
    : SummaryWindow(KindOf(), std::move(host), parent) {
  // Without a storm tracking manager there is nothing to subscribe to, and the handlers then run
  // only if called directly.
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnReportUpdate,
         [this](std::shared_ptr<NBRSTManager::ReportCollection> WC) { STM_OnReportUpdate(WC); });
  Listen(host_.StormTracking->OnReportSelected,
         [this](std::shared_ptr<NBRSTManager::Report> W) { STM_OnReportSelected(W); });
}

void ReportSummaryWindow::STM_OnReportUpdate(const std::shared_ptr<NBRSTManager::ReportCollection>& WC) {
  // A null collection is treated as an empty one, so the list is still rebuilt, with a count of
  // zero.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::ReportCollection>();
  // Read once before the rows are made, so that all distances in one rebuild are measured from the
  // same point.
  const GPSFix user = UserPosition();
  UnreadableTimes unreadable;
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& report : *collection) {
          SummaryRow row = NewRow(report->Index);
          // A type without an icon is listed without one.
          const QString type = QString::fromStdString(report->ReportType);
          if (type == "Tornado" || type == "Hail" || type == "Wind") row.Icon = type;
          row.Set(1, report->ReportType);
          // An unreadable time leaves its cell empty; the report and those after it are listed.
          // Only the first is read to its error: an error raised for each of a flood of them
          // cost more than listing them.
          if (unreadable.Count() > 0 && !Platform::IsDate(report->ReportTime)) {
            unreadable.Add(report->Index);
          } else {
            try {
              const Platform::Date time = Platform::ToDate(report->ReportTime);
              row.Set(2, Util::FormatLocalTime(time), time);
            } catch (...) {
              unreadable.Add(report->Index);
            }
          }
          row.Set(3, ScaleText(*report));
          row.Set(4, report->Location);
          row.Set(5, report->County);
          row.Set(6, report->State);
          row.Set(7, report->Comment);
          row.Set(9, Util::FormatLatitude(report->Latitude), report->Latitude);
          row.Set(10, Util::FormatLongitude(report->Longitude), report->Longitude);
          const double miles = Util::GetRange(user.latitude, user.longitude, report->Latitude, report->Longitude);
          row.Set(8, Util::FormatMiles(miles), miles);
          rows.push_back(std::move(row));
        }
      },
      [&] { return CountCaption("Storm Reports", collection->LastUpdated, collection->Count(), "Reports"); },
      "ReportSummaryWindow:STM_OnReportUpdate");
  // Must follow Rebuild, because the count is complete only when the rows have been made.
  unreadable.Report("ReportSummaryWindow:STM_OnReportUpdate", collection->Count());
}

void ReportSummaryWindow::STM_OnReportSelected(const std::shared_ptr<NBRSTManager::Report>& W) {
  if (W) Selected(W->Index);
}

// Does nothing without a selected row. The page is the same whichever row is selected.
void ReportSummaryWindow::DblClick() { if (SelectedRow() >= 0) OpenLink(ReportsURL()); }

}  // namespace NBRClient
