#pragma once
// The storm report list: one row per tornado, hail or wind report with its time, magnitude,
// place, comment, distance and position; a double click opens the Storm Prediction Center's
// reports of the last three hours.
#include <memory>

#include <QUrl>

#include "FeedCollection.h"
#include "Report.h"
#include "SummaryWindow.h"

namespace NBRClient {

class ReportSummaryWindow : public SummaryWindow {
  Q_OBJECT

 public:
  static const Kind& KindOf();
  // The magnitude as the lists and the detail pane show it: hail in inches (the feed gives
  // hundredths), wind in mph, a tornado's rating as given; empty for another type.
  static std::string ScaleText(const NBRSTManager::Report& report);
  static QUrl ReportsURL();

  explicit ReportSummaryWindow(Host host, QWidget* parent = nullptr);

  void STM_OnReportUpdate(const std::shared_ptr<NBRSTManager::ReportCollection>& WC);
  void STM_OnReportSelected(const std::shared_ptr<NBRSTManager::Report>& W);
  void DblClick() override;
};

}  // namespace NBRClient
