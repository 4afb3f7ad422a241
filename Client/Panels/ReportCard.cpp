/*
 * Shows one storm report as a card made of labels. The constructor places the labels once with
 * bracketed placeholder texts; ShowReport then blanks them, places the card, writes the fields one
 * after another and ends with FinishShow. Each of those steps is wrapped in its own Try, so no
 * field relies on an earlier one having been filled. MeasureText is static and needs no card.
 */
#include "ReportCard.h"

#include <cmath>

#include <QLabel>

#include "Convert.h"
#include "PanelIcons.h"
#include "PlainText.h"
#include "Util.h"

namespace NBRClient {

ReportDetail::ReportDetail() : CardFrame(Design{}) {
  IconImage = PlainLabel(this);
  IconImage->setScaledContents(true);
  IconImage->setFixedSize(48, 48);
  MoveTo(IconImage, 240, 480);
  ReportType = MakeLabel("[Report Type]", 1080, 480, 1695, 255, 8.25, true);
  ReportScale = MakeLabel("[Scale]", 1080, 720, 1095, 255);
  ReportTime = MakeLabel("[ReportTime]", 1080, 960, 1095, 255);
  Comment = MakeLabel("[ReportComment]", 240, 1320, 2775, 1335);
  Location = MakeLabel("[Location]", 240, 2640, 1575, 255, 6.75);
  CountyState = MakeLabel("[County, State]", 1680, 2640, 1335, 255, 6.75);
  CountyState->setAlignment(Qt::AlignRight | Qt::AlignTop);
  LatLon = MakeLabel("[Latitude, Longitude]", 240, 2880, 2055, 255, 6.75);
  Distance = MakeLabel("#### miles", 2160, 2880, 855, 255, 6.75);
  Distance->setAlignment(Qt::AlignRight | Qt::AlignTop);
  SetColor(Distance, QColor(0x80, 0x80, 0x00));
  for (QLabel* label : {ReportScale, ReportTime}) SetColor(label, Qt::black);
  for (QWidget* control :
       std::initializer_list<QWidget*>{IconImage, ReportType, ReportScale, ReportTime, Comment, Location, CountyState,
                                       LatLon, Distance})
    HideOnClick(control);
}

// Hail of "175" is divided by 100 to 1.75 and gets " inch"; wind of "60" becomes "60 mph". Text
// that is not numeric passes without a unit, and a type other than these three gives an empty
// string.
std::string ReportDetail::MeasureText(const std::string& reportType, const std::string& measure) {
  std::string text;
  if (reportType == "Tornado") {
    text = measure;
  } else if (reportType == "Hail") {
    text = Platform::IsNumeric(measure) ? Platform::FromDouble(Platform::ToDouble(measure) / 100) + " inch" : measure;
  } else if (reportType == "Wind") {
    text = Platform::IsNumeric(measure) ? measure + " mph" : measure;
  }
  // The comparison matches the whole text, so it relies on the branches above leaving a
  // non-numeric measure without a unit.
  return text == "UNK" ? std::string() : text;
}

void ReportDetail::ShowReport(const NBRSTManager::Report& R) {
  // Every field starts empty, so that a failing step never shows the previous report's value.
  IconImage->clear();
  iconKey_.clear();
  for (QLabel* label : {ReportType, ReportScale, ReportTime, Comment, Location, CountyState, LatLon, Distance})
    label->clear();
  Try([&] { PlaceCard(); });
  Try([&] {
    const QString key = QString::fromStdString(R.ReportType);
    // The match is exact, including case. The return leaves only this lambda, so the fields below
    // are still filled, and the key stays empty as cleared above.
    if (key != "Tornado" && key != "Hail" && key != "Wind") return;
    iconKey_ = key;
    IconImage->setPixmap(PanelIcon(key).pixmap(48, 48));
  });
  Try([&] { SetText(ReportType, R.ReportType + " Report"); });
  Try([&] { SetText(ReportScale, MeasureText(R.ReportType, R.Measure)); });
  Try([&] { SetText(ReportTime, Util::FormatLocalTime(Platform::ToDate(R.ReportTime))); });
  Try([&] { SetText(Comment, R.Comment); });
  Try([&] { SetText(Location, R.Location); });
  Try([&] { SetText(CountyState, R.County + ", " + R.State); });
  Try([&] { SetText(LatLon, Util::FormatLatitude(R.Latitude) + ", " + Util::FormatLongitude(R.Longitude)); });
  Try([&] {
    const CardHost& host = GetCardHost();
    // UserPosition may be unset, and calling an empty std::function throws; a default GPSFix is
    // used then.
    const SummaryWindow::GPSFix from = host.UserPosition ? host.UserPosition() : SummaryWindow::GPSFix{};
    const double miles = Util::GetRange(R.Latitude, R.Longitude, from.latitude, from.longitude);
    // Fractions are cut, not rounded: 12.9 shows as 12 miles.
    SetText(Distance, Platform::FromDouble(std::trunc(miles)) + " miles");
  });
  FinishShow();
}

}  // namespace NBRClient
