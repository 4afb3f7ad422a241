// The distance tool: a line of clicked points in the layer "_Measure", each segment labelled
// with its length, the newest point with the running total and the arrival time at the
// chosen speed. Lengths are great-circle statute miles, so a degree of longitude shrinks
// towards the poles as it does on the ground.
#include <QAction>

#include <cmath>
#include <limits>
#include <random>

#include "AppName.h"
#include "ClientContext.h"
#include "Convert.h"
#include "DocumentForm.h"
#include "Error.h"
#include "SettingsStore.h"
#include "SpeedSamples.h"
#include "Util.h"
#include "VectorLayer.h"
#include "Viewer.h"

namespace NBRClient {

namespace {
// Measures a path click by click while mMeasuring is on. The tool button or the context menu
// starts it, and each left click in select mode then reaches MeasureDistance, which draws a
// segment from the last point, adds its length to the total and labels the new point. The last
// point, the total and the ID of the labelled marker carry over between clicks until ResetMeasure
// clears them. This character parts total from arrival time in a label, and the next click relies
// on it to split them.
constexpr char kCarriageReturn = '\r';
}  // namespace

// Works as a switch: a second click ends the measuring and clears the line.
void DocumentForm::cmdMapMeasure_Click() {
  if (!bActive()) return;
  if (mMeasuring) {
    if (cmdMapMeasure) cmdMapMeasure->setChecked(false);
    ResetMeasure();
    return;
  }
  if (cmdMapDrag) cmdMapDrag->setChecked(false);
  if (cmdMapSelect) cmdMapSelect->setChecked(true);
  if (cmdMapZoom) cmdMapZoom->setChecked(false);
  if (cmdMapMeasure) cmdMapMeasure->setChecked(true);
  // Clicks reach MeasureDistance only in select mode; in drag or zoom mode they would move the
  // map.
  GIS->SetMode(MapKit::XgisSelect);
  mMeasuring = true;
}

void DocumentForm::ResetMeasure() {
  if (const auto layer = GIS->GetVector("_Measure")) layer->RevertAll();
  GIS->InvalidateExtent(GIS->VisibleExtent());
  mMeasureLastPoint = MapKit::Point{};
  // A flag of its own is needed because 0,0 is a real place on the map and cannot mean "no point
  // yet".
  mHasMeasurePoint = false;
  mMeasureDistance = 0;
  mMeasuring = false;
  mMeasureLabelUid = 0;
}

void DocumentForm::cmdGISMeasureDistance_Click() {
  if (!bActive()) return;
  // Without this, the click handler called next would switch a running measurement off instead of
  // starting a new one.
  if (mMeasuring) ResetMeasure();
  cmdMapMeasure_Click();
  // The first point is where the context menu was opened, not where the mouse is now.
  MeasureDistance(GIS->ScreenToMap(QPoint(mMenuPointX, mMenuPointY)));
}

void DocumentForm::cmdMapETA_Click() {
  if (!bActive()) return;
  if (host_.ShowETASpeedForm) host_.ShowETASpeedForm();
}

// At 60 miles an hour, 90.5 miles take 90 whole minutes, which is 0.0625 of a day added to now. No
// speed, or NaN, gives an empty text.
std::string DocumentForm::ArrivalText(double miles, float speed, Platform::Date now) {
  if (!(speed > 0) || !std::isfinite(miles)) return "";
  const double minutes = std::floor(miles / speed * 60);
  // Beyond what 32 bits of minutes hold (four thousand years) no arrival is shown.
  if (!(minutes <= std::numeric_limits<std::int32_t>::max())) return "";
  const Platform::Date arrival = now + static_cast<std::int32_t>(minutes) / 1440.0;
  return std::string(1, kCarriageReturn) + Util::FormatTime(arrival);
}

double DocumentForm::Rnd() {
  if (host_.Random) return host_.Random();
  if (!randomSeeded_) {
    // Seeded from the clock once per window, so each window and each run colours anew.
    randomSeeded_ = true;
    // The date counts days, so this is milliseconds, wrapped to fit the 32-bit seed.
    random_.seed(static_cast<std::uint32_t>(std::fmod(Now() * 86400000.0, 4294967296.0)));
  }
  return random_() / 4294967296.0;  // [0, 1)
}

void DocumentForm::MeasureDistance(const MapKit::Point& point) {
  try {
    // With Rnd below 1 the result stays under 16777215, the label's font colour, so the text never
    // matches its background exactly.
    const auto color = static_cast<std::int32_t>(std::floor(Rnd() * 16777215));
    const auto layer = GIS->GetVector("_Measure");
    if (!layer) Platform::Raise(91, "DocumentForm:MeasureDistance", "Object variable or With block variable not set");

    if (mHasMeasurePoint) {
      auto segment = layer->CreateShape(MapKit::XgisShapeTypeArc);
      segment->AddPart();
      segment->Lock(1);
      segment->AddPoint(mMeasureLastPoint);
      segment->AddPoint(point);
      // The layer's settings go in first; assigned later, they would overwrite the colour and
      // label.
      segment->Params() = layer->Params();
      segment->Params().Line.Color = color;
      // Latitude comes before longitude here, hence Y before X.
      const double miles = Util::GetRange(mMeasureLastPoint.Y, mMeasureLastPoint.X, point.Y, point.X);
      mMeasureDistance += miles;
      segment->Params().Labels.Value = Util::FormatMiles(miles);
      segment->Params().Labels.Alignment = MapKit::XgisLabelAlignmentFollow;
      segment->Unlock();

      // The marker that was newest gives up its running total and keeps only the arrival time
      // after the carriage return. Without an arrival its label becomes empty.
      if (const auto previous = layer->GetShape(mMeasureLabelUid)) {
        std::string& label = previous->Params().Labels.Value;
        const auto cr = label.find(kCarriageReturn);
        label = cr == std::string::npos ? std::string() : label.substr(cr + 1);
      }
    }

    auto marker = layer->CreatePoint(point);
    marker->Params() = layer->Params();
    marker->Params().Marker.Color = color;

    // The first point has no distance yet and stays without a label.
    if (mMeasureDistance > 0) {
      const auto setting = [](const char* key) {
        return Platform::DefaultSettingsStore().Get(kApp, "UserSettings", key, "0");
      };
      float speed = 0;
      // The GPS average needs the setting, active GPS and a GPS object; otherwise the chosen speed
      // counts. Unset, that is 0, and the total stands alone.
      if (Platform::ToBoolean(setting("UseGPSAverage")) && g_GPSActive && GPS)
        speed = Util::GetGPSAverageSpeed(*GPS);
      else
        speed = Platform::ToSingle(setting("ETASpeed"));
      MapKit::LabelParams& label = marker->Params().Labels;
      label.Value = Util::FormatMiles(mMeasureDistance) + ArrivalText(mMeasureDistance, speed, Now());
      label.Font.Size = 8;
      label.Font.Bold = false;
      label.Font.Name = "Courier New";
      label.FontColor = 16777215;
      label.Color = color;
      label.Position = MapKit::XgisLabelPositionDownCenter;
    }

    // Stored only now, since the steps above still needed the previous marker and point.
    mMeasureLabelUid = marker->Uid();
    mMeasureLastPoint = point;
    mHasMeasurePoint = true;
    GIS->InvalidateExtent(GIS->VisibleExtent());
  } catch (...) {
    ReportCaught("DocumentForm:MeasureDistance");
  }
}

}  // namespace NBRClient
