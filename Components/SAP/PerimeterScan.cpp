#include "PerimeterScan.h"

#include <cmath>
#include <vector>

#include "Convert.h"
#include "Error.h"
#include "MD.h"
#include "METAR.h"
#include "Outlook.h"
#include "StormAttribute.h"
#include "Utils.h"
#include "Warning.h"
#include "Watch.h"

namespace NBRSAP::PerimeterScan {

namespace {

using NBRSTManager::MDStormType;
using NBRSTManager::OutlookStormType;
using NBRSTManager::StormType;

// The frame of the scans: perimeters in order, those past the gate `takesPart` against the
// records in order, and the first alert wins. `match` tests one record against one
// perimeter and fills the alert's record-specific values. (Point products use ScanPoints,
// the same frame with a cheaper position test.)
template <typename Record, typename Gate, typename Match>
std::optional<Alert> Scan(const PerimeterCollection& perimeters, const NBRSTManager::FeedCollection<Record>* WC,
                          Gate takesPart, Match match) {
  for (const auto& perimeter : perimeters) {
    if (!perimeter) Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "A perimeter is not set");
    if (!perimeter->IsActive || !takesPart(*perimeter)) continue;
    if (!WC) Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "No collection to scan");
    for (const auto& record : *WC) {
      if (!record) Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "A record is not set");
      std::optional<Alert> alert = match(*record, *perimeter);
      if (alert) {
        alert->Direction = perimeter->Direction;
        alert->PerimeterLabel = perimeter->Label;
        return alert;
      }
    }
  }
  return std::nullopt;
}

// A point product. `place` gives a record's position, or nothing for a record that cannot
// be placed (passed over); `checks` gives the alert of a record inside the perimeter, and
// `finish` completes an alert once the perimeter holds that record's distance, bearing and
// compass name. Positions and their trigonometry are worked out once per scan, when the
// first perimeter takes part, and each perimeter's own once before its records. A point
// inside takes its distance once, then the cheap checks; only the result members of the
// alerting point or of the last point tested are ever seen, so the bearing and its name are
// worked out for those alone.
template <typename Record, typename Gate, typename Place, typename Checks, typename Finish>
std::optional<Alert> ScanPoints(const PerimeterCollection& perimeters, const NBRSTManager::FeedCollection<Record>* WC,
                                Gate takesPart, Place place, Checks checks, Finish finish) {
  struct Placed {
    Utils::PlacedPoint point;
    bool known;
  };
  std::vector<Placed> positions;
  bool placed = false;
  for (const auto& perimeter : perimeters) {
    if (!perimeter) Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "A perimeter is not set");
    Perimeter& p = *perimeter;
    if (!p.IsActive || !takesPart(p)) continue;
    if (!WC) Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "No collection to scan");
    if (!placed) {
      positions.reserve(static_cast<size_t>(WC->Count()));
      for (const auto& record : *WC) {
        if (!record) Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "A record is not set");
        const std::optional<Utils::GeoPoint> at = place(*record);
        positions.push_back(at ? Placed{Utils::Place(at->Latitude, at->Longitude), true} : Placed{{}, false});
      }
      placed = true;
    }
    const Utils::RangeTest inRange(p);
    const Utils::PlacedPoint* untested = nullptr;  // tested last, results not yet written
    for (size_t i = 0; i < positions.size(); ++i) {
      const Placed& at = positions[i];
      if (!at.known) continue;
      untested = &at.point;
      if (!inRange.Near(at.point)) continue;
      const double distance = inRange.Distance(at.point);
      if (!Utils::IsWithinRange(distance, p.Range)) continue;
      auto& record = *WC->Item(static_cast<std::int32_t>(i) + 1);
      std::optional<Alert> alert = checks(record, p);
      if (!alert) continue;
      Utils::LeavePosition(at.point.Latitude, at.point.Longitude, distance, p);
      untested = nullptr;
      finish(record, p, *alert);
      alert->Direction = p.Direction;
      alert->PerimeterLabel = p.Label;
      alert->Distance = p.Distance;
      return alert;
    }
    if (untested) Utils::InPerimeter(untested->Latitude, untested->Longitude, p);
  }
  return std::nullopt;
}

// An area product: the area's position test, then the alert that its type's switch allows.
// `message` gives the text for a type whose switch is on, else nothing.
template <typename Record, typename Gate, typename Message>
std::optional<Alert> ScanAreas(const PerimeterCollection& perimeters, const NBRSTManager::FeedCollection<Record>* WC,
                               const char* kind, bool passRange, Gate takesPart, Message message) {
  return Scan(perimeters, WC, takesPart, [&](const Record& record, Perimeter& perimeter) -> std::optional<Alert> {
    if (!record.CoordinateCollection)
      Platform::Raise(Platform::ObjectNotSet, "PerimeterScan", "An area has no coordinate collection");
    if (!Utils::PolygonInPerimeter(*record.CoordinateCollection, perimeter)) return std::nullopt;
    const char* text = message(record, perimeter);
    if (!text) return std::nullopt;
    Alert alert;
    alert.Message = text;
    alert.StormID = std::string(kind) + ":" + record.Index;
    alert.Distance = passRange ? static_cast<double>(perimeter.Range) : perimeter.Distance;
    return alert;
  });
}

// Warnings and watches share their three threats; `texts` names them in that order.
const char* ThreatMessage(StormType type, bool tornado, bool severe, bool flashFlood, const char* const (&texts)[3]) {
  switch (type) {
    case StormType::Tornado: return tornado ? texts[0] : nullptr;
    case StormType::Severe: return severe ? texts[1] : nullptr;
    case StormType::FlashFlood: return flashFlood ? texts[2] : nullptr;
    default: return nullptr;
  }
}

constexpr const char* kWarningTexts[3] = {"Tornado Warning", "Severe Thunderstorm Warning", "Flash Flood Warning"};
constexpr const char* kWatchTexts[3] = {"Tornado Watch", "Severe Thunderstorm Watch", "Flash Flood Watch"};

Alert CellAlert(const NBRSTManager::StormAttribute& cell, std::string message, const char* type) {
  Alert alert;
  alert.Message = std::move(message);
  alert.StormID = "SA:" + cell.Index;
  alert.SAType = type;
  return alert;
}

// The degree-like sign the observation messages have always used (U+00BA).
constexpr const char* kOrdinal = "\xC2\xBA";

}  // namespace

std::string GroupedWhole(double value) {
  const double rounded = Platform::RoundHalfEven(value);
  if (rounded == 0 || !std::isfinite(rounded)) return {};
  std::string digits = Platform::FromDouble(std::fabs(rounded));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return rounded < 0 ? "-" + out : out;
}

std::optional<Alert> Warnings(const PerimeterCollection& perimeters, const NBRSTManager::WarningCollection* WC) {
  return ScanAreas(
      perimeters, WC, "Warning", false,
      [](const Perimeter& p) { return p.WarningTornado || p.WarningSevere || p.WarningFlashFlood; },
      [](const NBRSTManager::Warning& w, const Perimeter& p) {
        return ThreatMessage(w.WarningType, p.WarningTornado, p.WarningSevere, p.WarningFlashFlood, kWarningTexts);
      });
}

std::optional<Alert> Watches(const PerimeterCollection& perimeters, const NBRSTManager::WatchCollection* WC) {
  return ScanAreas(
      perimeters, WC, "Watch", false,
      [](const Perimeter& p) { return p.WatchTornado || p.WatchSevere || p.WatchFlashFlood; },
      [](const NBRSTManager::Watch& w, const Perimeter& p) {
        return ThreatMessage(w.WatchType, p.WatchTornado, p.WatchSevere, p.WatchFlashFlood, kWatchTexts);
      });
}

std::optional<Alert> Discussions(const PerimeterCollection& perimeters, const NBRSTManager::MDCollection* WC) {
  return ScanAreas(
      perimeters, WC, "MD", true,
      [](const Perimeter& p) {
        return p.MDTornadoWatch || p.MDSevereWatch || p.MDSeverePotential || p.MDHeavyRain || p.MDHeavySnow ||
               p.MDFreezingRain || p.MDMixedPrecip;
      },
      [](const NBRSTManager::MD& md, const Perimeter& p) -> const char* {
        switch (md.MDType) {
          case MDStormType::TornadoWatch: return p.MDTornadoWatch ? "Tornado Watch Discussion" : nullptr;
          case MDStormType::SevereWatch: return p.MDSevereWatch ? "Severe Thunderstorm Watch Discussion" : nullptr;
          case MDStormType::SeverePotential:
            return p.MDSeverePotential ? "Severe Thunderstorm Potential Discussion" : nullptr;
          case MDStormType::HeavyRain: return p.MDHeavyRain ? "Heavy Rain Discussion" : nullptr;
          case MDStormType::HeavySnow: return p.MDHeavySnow ? "Heavy Snow Discussion" : nullptr;
          case MDStormType::FreezingRain: return p.MDFreezingRain ? "Freezing Rain Discussion" : nullptr;
          case MDStormType::MixedPrecip: return p.MDMixedPrecip ? "Mixed Precipitation Discussion" : nullptr;
          default: return nullptr;
        }
      });
}

std::optional<Alert> Outlooks(const PerimeterCollection& perimeters, const NBRSTManager::OutlookCollection* WC) {
  return ScanAreas(
      perimeters, WC, "Outlook", true,
      [](const Perimeter& p) { return p.OutlookHigh || p.OutlookModerate || p.OutlookSlight || p.OutlookGeneral; },
      [](const NBRSTManager::Outlook& o, const Perimeter& p) -> const char* {
        switch (o.OutlookType) {
          case OutlookStormType::High: return p.OutlookHigh ? "High Risk Outlook" : nullptr;
          case OutlookStormType::Moderate: return p.OutlookModerate ? "Moderate Risk Outlook" : nullptr;
          case OutlookStormType::Slight: return p.OutlookSlight ? "Slight Risk Outlook" : nullptr;
          case OutlookStormType::General: return p.OutlookGeneral ? "General Risk Outlook" : nullptr;
          default: return nullptr;
        }
      });
}

std::optional<Alert> StormCells(const PerimeterCollection& perimeters, const NBRSTManager::StormAttributeCollection* WC,
                                const Platform::SettingsStore& settings) {
  const auto takesPart = [](const Perimeter& p) {
    return p.SATVS || p.SAMeso || p.SADbz || p.SAPOH || p.SAHailSize || p.SAVIL || p.SACellTops;
  };
  const auto place = [](const NBRSTManager::StormAttribute& cell) {
    return std::optional<Utils::GeoPoint>(Utils::GeoPoint{cell.Latitude, cell.Longitude});
  };
  return ScanPoints(perimeters, WC, takesPart, place,
                    [&](NBRSTManager::StormAttribute& cell, Perimeter& p) -> std::optional<Alert> {
    if (p.SATVS && cell.TVSCollection()->Count() > 0)
      return CellAlert(cell, "Tornado Vortex Signature Detected", "TVS");
    if (p.SAMeso && cell.MesoCollection()->Count() > 0) return CellAlert(cell, "Mesocyclone Detected", "Meso");

    // A value the feed does not give is stored as 0 and never alerts.
    std::optional<Alert> alert;
    if (p.SADbz && cell.DBZ > 0 && cell.DBZ > p.SADbzValue)
      alert = CellAlert(cell, Platform::FromInteger(cell.DBZ) + " DBZ Storm", "Centroid");
    else if (p.SAPOH && cell.POH > p.SAPOHValue)
      alert = CellAlert(cell, Platform::FromInteger(cell.POH) + "% Possibility of Hail", "Hail");
    else if (p.SAHailSize && cell.HailSize > 0 && cell.HailSize > p.SAHailSizeValue)
      alert = CellAlert(cell, Platform::FromDouble(cell.HailSize) + "-inch Hail Size Detected", "Hail");
    else if (p.SAVIL && cell.VIL > 0 && cell.VIL > p.SAVILValue)
      alert = CellAlert(cell, Platform::FromInteger(cell.VIL) + " VILs Detected", "Centroid");
    else if (p.SACellTops && cell.CellTops > 0 && cell.CellTops > p.SACellTopsValue)
      alert = CellAlert(cell, GroupedWhole(cell.CellTops * 1000) + "ft Cell Tops Detected", "Centroid");
    if (!alert) return std::nullopt;
    alert->StormDirection = cell.Direction;
    alert->StormSpeed = cell.Speed;
    return alert;
  }, [&](const NBRSTManager::StormAttribute& cell, const Perimeter& p, Alert& alert) {
    // A vortex or mesocyclone alert carries no motion and no arrival time.
    if (alert.SAType == "TVS" || alert.SAType == "Meso") return;
    // Read here, at the scan's only alert, so a changed setting counts from the next scan.
    alert.ETA = Utils::ArrivalTime(cell.Latitude1, cell.Longitude1, cell.Direction, cell.Speed, p,
                                   Utils::ReadAllowedVariance(settings));
  });
}

std::optional<Alert> Observations(const PerimeterCollection& perimeters, const NBRSTManager::METARCollection* WC) {
  const auto takesPart = [](const Perimeter& p) {
    return p.ObsSky || p.ObsWindSpeed || p.ObsWindDirection || p.ObsTemp || p.ObsDew || p.ObsPressure ||
           p.ObsWeather;
  };
  // A station whose longitude is no number cannot be placed; the others still count.
  const auto place = [](const NBRSTManager::METAR& obs) -> std::optional<Utils::GeoPoint> {
    const std::optional<double> longitude = obs.NumericLongitude();
    if (!longitude) return std::nullopt;
    return Utils::GeoPoint{obs.Latitude, *longitude};
  };
  return ScanPoints(perimeters, WC, takesPart, place, [](const NBRSTManager::METAR& obs, Perimeter& p) -> std::optional<Alert> {
    std::string message;
    if (p.ObsSky && static_cast<std::int32_t>(obs.Sky) == p.ObsSkyValue)
      message = obs.SkyString() + " Couds";
    else if (p.ObsWindSpeed && obs.WindSpeed >= 0 && obs.WindSpeed > p.ObsWindSpeedValue)
      message = Platform::FromInteger(obs.WindSpeed) + " mph Winds";
    else if (p.ObsWindDirection && Utils::InDirectionSector(obs.WindDirection, p.ObsWindDirectionValue))
      message = "Winds out of the " + Utils::DirectionName(p.ObsWindDirectionValue);
    else if (p.ObsTemp && obs.Temperature > p.ObsTempValue)
      message = Platform::FromInteger(obs.Temperature) + kOrdinal + "F Temperature";
    else if (p.ObsDew && obs.Dewpoint > p.ObsDewValue)
      message = Platform::FromInteger(obs.Dewpoint) + kOrdinal + "F Dewpoint";
    else if (p.ObsPressure && obs.Pressure > 0 && obs.Pressure < p.ObsPressureValue)
      message = Platform::FromDouble(obs.Pressure) + "mb Pressure";
    else if (p.ObsWeather && static_cast<std::int32_t>(obs.Weather) == p.ObsWeatherValue)
      message = obs.WeatherString() + " Weather Observed";
    else
      return std::nullopt;

    Alert alert;
    alert.Message = std::move(message);
    alert.StormID = "METAR:" + obs.Index;
    return alert;
  }, [](const NBRSTManager::METAR&, const Perimeter&, Alert&) {});
}

}  // namespace NBRSAP::PerimeterScan
