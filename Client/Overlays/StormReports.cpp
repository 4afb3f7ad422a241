#include "StormReports.h"

#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "ClientContext.h"
#include "Convert.h"
#include "Error.h"
#include "MapKit/Color.h"
#include "MapKit/DrawParams.h"
#include "MapKit/Shape.h"
#include "MapKit/SymbolList.h"
#include "MapKit/Utils.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "Report.h"
#include "StormLayers.h"
#include "Util.h"

namespace NBRClient::Overlays {
namespace {

constexpr const char* kSource = "DocumentForm:OnReportUpdate";
constexpr double kMoveNorth = 0.011;
constexpr double kMoveEast = 0.009;

struct ReportKind {
  const char* type;
  const char* symbolFile;
  int labelColor;
};

constexpr ReportKind kKinds[] = {
    {"Tornado", "StormReports_Tornado.wmf", MapKit::Rgb(190, 0, 0)},
    {"Wind", "StormReports_Wind.wmf", MapKit::Rgb(0, 0, 190)},
    {"Hail", "StormReports_Hail.wmf", MapKit::Rgb(0, 190, 0)},
};

const ReportKind* KindOf(const std::string& reportType) {
  for (const auto& kind : kKinds)
    if (reportType == kind.type) return &kind;
  return nullptr;
}

// Spots already taken, compared exactly.
struct PointHash {
  std::size_t operator()(const MapKit::Point& p) const noexcept {
    const std::size_t x = std::hash<double>{}(p.X);
    return x ^ (std::hash<double>{}(p.Y) + 0x9e3779b97f4a7c15ULL + (x << 6) + (x >> 2));
  }
};
struct PointEqual {
  bool operator()(const MapKit::Point& a, const MapKit::Point& b) const noexcept { return a.X == b.X && a.Y == b.Y; }
};
using PlacedPoints = std::unordered_set<MapKit::Point, PointHash, PointEqual>;

// The three symbols, prepared once per drawing.
class ReportSymbols {
 public:
  explicit ReportSymbols(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::shared_ptr<MapKit::Symbol> Of(const ReportKind& kind) {
    auto& symbol = prepared_[static_cast<std::size_t>(&kind - kKinds)];
    if (!symbol) symbol = MapKit::SymbolList::Shared().Prepare((folder_ / kind.symbolFile).string());
    return symbol;
  }

 private:
  std::filesystem::path folder_;
  std::array<std::shared_ptr<MapKit::Symbol>, std::size(kKinds)> prepared_;
};

// The labels' times. The first time that cannot be read raises its error as any; later ones
// stop their report without raising it again: an error raised for each report of a feed of
// them cost more than drawing the feed.
class LabelTimes {
 public:
  // The label's time; nothing for a time that cannot be read once the first has raised its error.
  std::optional<std::string> Of(const std::string& time) {
    if (unreadable_ && !Platform::IsDate(time)) return std::nullopt;
    try {
      return Util::FormatLocalTime(Platform::ToDate(time));
    } catch (...) {
      if (!Platform::IsDate(time)) unreadable_ = Platform::AsError(std::current_exception(), kSource);
      throw;
    }
  }
  const Platform::Error& Unreadable() const { return *unreadable_; }

 private:
  std::optional<Platform::Error> unreadable_;
};

// Whether the report got its label: not when its time is known to be unreadable.
bool DrawReport(MapKit::VectorLayer& layer, ReportSymbols& symbols, PlacedPoints& placed, LabelTimes& times,
                const NBRSTManager::Report& report) {
  MapKit::Point at{report.Longitude, report.Latitude};
  auto shape = layer.CreateShape(MapKit::XgisShapeTypePoint);
  MapKit::DrawParams params = layer.Params();
  params.Marker.Size = -20;
  if (const ReportKind* kind = KindOf(report.ReportType)) {
    params.Marker.Symbol = symbols.Of(*kind);
    params.Labels.Color = kind->labelColor;
  }
  shape->SetParams(params);

  // A report on a spot already taken moves north-east once, tied back by a dashed leader.
  if (placed.count(at)) {
    const MapKit::Point taken = at;
    at = {at.X + kMoveEast, at.Y + kMoveNorth};
    auto leader = layer.CreateShape(MapKit::XgisShapeTypeArc);
    MapKit::DrawParams line = layer.Params();
    line.Line.Style = MapKit::XpsDash;
    line.Line.Width = -2;
    line.Line.Color = params.Labels.Color;
    leader->SetParams(line);
    leader->Lock(1);
    leader->AddPart();
    leader->AddPoint(at);
    leader->AddPoint(taken);
    leader->Unlock();
  }
  placed.insert(at);

  const std::string measure = ReportMeasureText(report.ReportType, report.Measure);
  shape->SetPosition(at);
  std::optional<std::string> label = times.Of(report.ReportTime);
  if (!label) return false;
  if (!measure.empty()) AppendLabelLine(*label, measure);
  shape->SetLabel(std::move(*label));
  SetStormFields(*shape, report.Index, "Report", report.ReportType + " Storm Report");
  return true;
}

}  // namespace

std::string ReportMeasureText(const std::string& reportType, const std::string& measure) {
  std::string text;
  if (reportType == "Tornado") {
    text = measure;
  } else if (reportType == "Wind") {
    text = Platform::IsNumeric(measure) ? measure + " mph" : measure;
  } else if (reportType == "Hail") {
    // The feed gives hundredths of an inch.
    text = Platform::IsNumeric(measure) ? Platform::FromDouble(Platform::ToDouble(measure) / 100) + " in" : measure;
  }
  return text == "UNK" ? std::string() : text;
}

int ReportLabelColor(const std::string& reportType) {
  const ReportKind* kind = KindOf(reportType);
  return kind ? kind->labelColor : -1;
}

void DrawStormReports(MapKit::Viewer& gis, const std::string& mapTitle, const std::filesystem::path& symbols,
                      const NBRSTManager::ReportCollection& WC) {
  const auto layer = gis.GetVector("_Report");
  if (!layer) return;
  PrepareStormLayer(gis, "_Report");
  WriteLine("Plotting Storm Reports on \"" + mapTitle + "\"...");

  const MapKit::Extent map = gis.Extent();
  ReportSymbols prepared(symbols);
  PlacedPoints placed;
  placed.reserve(static_cast<std::size_t>(WC.Count()));
  LabelTimes times;
  for (const auto& report : WC) {
    try {
      if (!MapKit::Utils::GisIsPointInsideExtent({report->Longitude, report->Latitude}, map)) continue;
      if (!DrawReport(*layer, prepared, placed, times, *report)) ReportError(kSource, times.Unreadable());
    } catch (...) {
      ReportCaught(kSource);
    }
  }
  gis.InvalidateExtent(gis.VisibleExtent());
}

}  // namespace NBRClient::Overlays
