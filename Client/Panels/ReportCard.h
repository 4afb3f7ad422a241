#pragma once
// The storm report card: the type and icon of a selected report, its measure with units, its
// time, the comment, the place, the position and the distance from the user.
#include <string>

#include "CardFrame.h"
#include "Report.h"

namespace NBRClient {

class ReportDetail : public CardFrame {
  Q_OBJECT

 public:
  ReportDetail();

  // Fills the card from the report and shows it at the position the caller set.
  void ShowReport(const NBRSTManager::Report& R);

  // ---- Controls ----
  QLabel* IconImage = nullptr;
  QLabel* ReportType = nullptr;
  QLabel* ReportScale = nullptr;
  QLabel* ReportTime = nullptr;
  QLabel* Comment = nullptr;
  QLabel* Location = nullptr;
  QLabel* CountyState = nullptr;
  QLabel* LatLon = nullptr;
  QLabel* Distance = nullptr;

  // The icon shown ("Tornado", "Hail", "Wind"; empty for none).
  const QString& IconKey() const { return iconKey_; }

  // The measure with its unit: hail in hundredths of an inch, wind in mph, "UNK" as nothing.
  static std::string MeasureText(const std::string& reportType, const std::string& measure);

 private:
  QString iconKey_;
};

}  // namespace NBRClient
