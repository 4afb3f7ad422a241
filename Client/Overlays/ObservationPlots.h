#pragma once
// Surface observation station plots: station model, aviation colours, pictures by day and
// night, or wind arrows, with the labels around them, thinned by a screen distance so that
// the plot follows every pan and zoom.
#include <filesystem>
#include <functional>
#include <string>

#include "DateTime.h"
#include "FeedCollection.h"

namespace MapKit {
class Viewer;
}
namespace NBRConfig {
struct METARConfig;
}

namespace NBRClient::Overlays {

// Reads a value of the observation settings ("StormTracking") with its fallback.
using ObsSettingReader = std::function<std::string(const char* key, const char* fallback)>;

enum class FlightCategory { VFR, MVFR, IFR, LIFR };
// Ceiling in feet and visibility in miles, 0 (or less) for a value not reported; the worse
// of the two decides.
FlightCategory FlightCategoryOf(double ceiling, double visibility);

// Symbol and picture files, relative to the program folder ("Symbols/METAR_SKY_CLR.cgm");
// empty when the value draws none.
std::string SkySymbolFile(int sky);
std::string BarbSymbolFile(int knots);
std::string WeatherSymbolFile(int code);
std::string PressureTendencyFile(double change);
std::string GraphicPicture(int weather, int sky, bool day);
// The wind arrow's length for symbol size N; 0 when the speed draws no arrow.
int WindVectorLength(int symbolSize, int knots);

struct ObservationPass {
  MapKit::Viewer& gis;
  std::string mapTitle;
  const NBRConfig::METARConfig& config;
  std::filesystem::path programFolder;
  ObsSettingReader setting;
  Platform::Date localNow = 0;  // for day and night of the picture style
};

// Rebuilds the layer "_METAR" from the collection and repaints the visible extent. A window
// without the layer is left alone. Errors end the pass and reach the caller; the shapes
// added so far stay.
void DrawObservations(const ObservationPass& pass, const NBRSTManager::METARCollection& WC);

}  // namespace NBRClient::Overlays
