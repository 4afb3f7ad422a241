/*
 * Fills a table of surface observations from the storm tracking feed. The constructor subscribes
 * to two feed events: an update rebuilds the whole list and a selection passes the station's index
 * to the base class. During a rebuild each observation becomes one row, where a column takes a
 * display text and, for measured values, the number behind it. Values the feed left out are
 * replaced by dashes or by a fixed upper value, depending on the column.
 */
#include "ObsSummaryWindow.h"

#include <cmath>

#include "Convert.h"
#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient {
namespace {

// A value the feed did not give (the model's -1).
const QString kNotGiven = QStringLiteral("--");

}  // namespace

// The column list is positional: the numbers given to row.Set in STM_OnMETARUpdate are indexes
// into it, from 0 for the icon to 15 for LongitudeDecimal. Inserting or moving a column means
// renumbering those calls. The static is built on the first call and handed to the base
// constructor by reference.
const SummaryWindow::Kind& ObsSummaryWindow::KindOf() {
  static const Kind kind{"ObsSummaryWindow",
                         "METAR",
                         "Surface Observations currently unavailable",
                         500,
                         false,
                         true,
                         false,
                         {{"Icon", "", 300},
                          {"", "Station", 1400},
                          {"", "Sky", 1400},
                          {"", "Wind Direction", 1400},
                          {"", "Wind Speed", 1400},
                          {"", "Temperature", 1400},
                          {"", "Dewpoints", 1400},
                          {"", "Pressure", 1000},
                          {"", "Pres Change", 1000},
                          {"", "Visibility", 1000},
                          {"", "Ceiling", 1000},
                          {"", "Weather", 1400},
                          {"", "Time", 1000},
                          {"Range", "Distance", 1000},
                          {"", "LatitudeDecimal", 0},
                          {"", "LongitudeDecimal", 0}}};
  return kind;
}

ObsSummaryWindow::ObsSummaryWindow(Host host, QWidget* parent) : SummaryWindow(KindOf(), std::move(host), parent) {
  // The host parameter was moved into the base class, so the member host_ must be read here.
  // Without a tracking manager the window gets no feed events.
  if (!host_.StormTracking) return;
  Listen(host_.StormTracking->OnMETARUpdate,
         [this](std::shared_ptr<NBRSTManager::METARCollection> WC) { STM_OnMETARUpdate(WC); });
  Listen(host_.StormTracking->OnMETARSelected,
         [this](std::shared_ptr<NBRSTManager::METAR> W) { STM_OnMETARSelected(W); });
}

std::string ObsSummaryWindow::FormatPressureChange(double millibars) {
  if (millibars > 0) return "+" + Util::FormatPressure(millibars);
  // The value is negated before formatting so that the text carries one sign: a change of -1.5 is
  // formatted as 1.5 behind a single minus.
  if (millibars < 0) return "-" + Util::FormatPressure(-millibars);
  return "";
}

void ObsSummaryWindow::STM_OnMETARUpdate(const std::shared_ptr<NBRSTManager::METARCollection>& WC) {
  // A null collection is treated as an empty one, so the rebuild runs with a count of 0 and the
  // code below needs no null checks.
  const auto collection = WC ? WC : std::make_shared<NBRSTManager::METARCollection>();
  // Read once before the loop, so that all distances in one rebuild are measured from the same
  // point.
  const GPSFix user = UserPosition();
  // The lambdas refer to locals of this method, so they are valid only while Rebuild is running
  // and must not be kept.
  Rebuild(
      collection->Count(),
      [&](std::vector<SummaryRow>& rows) {
        for (const auto& obs : *collection) {
          SummaryRow row = NewRow(obs->Index);
          row.Icon = "Obs";
          row.Set(0, obs->Station);
          row.Set(1, obs->Station);
          row.Set(2, obs->SkyString(), static_cast<double>(obs->Sky));
          // Wind: -1 is a value the feed did not give; 0 is calm.
          if (obs->WindSpeed < 0) {
            row.Set(3, kNotGiven);
            row.Set(4, Pad(kNotGiven, 7));
          } else {
            // Calm has no direction. Its number -1 lies below the real directions, which start at
            // 0. A wind with speed but a negative direction shows dashes here and still gets its
            // speed below.
            if (obs->WindSpeed == 0)
              row.Set(3, QStringLiteral("Calm"), -1);
            else if (obs->WindDirection < 0)
              row.Set(3, kNotGiven);
            else
              row.Set(3, Util::FormatDirection(obs->WindDirection), obs->WindDirection);
            row.Set(4, Pad(Util::FormatKnots(obs->WindSpeed), 7), obs->WindSpeed);
          }
          // A temperature of 0 is what an absent one loads as: the model cannot tell them apart.
          if (obs->Temperature != 0)
            row.Set(5, Pad(Util::FormatTemperature(obs->Temperature), 5), obs->Temperature);
          else
            row.Set(5, QStringLiteral(" --"));
          if (obs->Dewpoint != 0)
            row.Set(6, Pad(Util::FormatTemperature(obs->Dewpoint), 5), obs->Dewpoint);
          else
            row.Set(6, QStringLiteral(" --"));
          if (obs->Pressure < 0)
            row.Set(7, kNotGiven);
          else
            row.Set(7, Util::FormatPressure(obs->Pressure), obs->Pressure);
          row.Set(8, FormatPressureChange(obs->PressureChange), obs->PressureChange);
          // Visibility tops out at 10: a value of 0 and a value of 15 both give "10 mi" with the
          // number 10, while 2.5 keeps its own value.
          if (obs->Visibility == 0 || obs->Visibility > 10)
            row.Set(9, QStringLiteral("10 mi"), 10);
          else
            row.Set(9, Platform::FromSingle(obs->Visibility) + " mi", obs->Visibility);
          // The text is formatted from thousands of feet, so 2500 goes in as 2.5, while the number
          // kept beside it stays in feet. A ceiling of 0 is shown as 10,000 ft.
          if (obs->Ceiling != 0)
            row.Set(10, Util::FormatFeet(obs->Ceiling / 1000.0), obs->Ceiling);
          else
            row.Set(10, QStringLiteral("10,000 ft"), 10000);
          row.Set(11, obs->WeatherString());
          row.Set(12, Util::FormatLocalTime(obs->ObsTime), obs->ObsTime);
          // A longitude that is no number gives no distance.
          if (const std::optional<double> longitude = obs->NumericLongitude()) {
            const double miles = Util::GetRange(user.latitude, user.longitude, obs->Latitude, *longitude);
            row.Set(13, Util::FormatMiles(miles), miles);
            row.Set(15, obs->Longitude, *longitude);
          } else {
            // The longitude is still shown as received, but it has no number, and the distance in
            // column 13 stays unset.
            row.Set(15, obs->Longitude);
          }
          row.Set(14, Platform::FromDouble(obs->Latitude), obs->Latitude);
          rows.push_back(std::move(row));
        }
      },
      [&] {
        return CountCaption("Surface Observations", collection->LastUpdated, collection->Count(), "Observations");
      },
      "ObsSummaryWindow:STM_OnMETARUpdate");
}

void ObsSummaryWindow::STM_OnMETARSelected(const std::shared_ptr<NBRSTManager::METAR>& W) {
  if (W) Selected(W->Index);
}

}  // namespace NBRClient
