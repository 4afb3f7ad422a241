#pragma once
// The stored observation-plot settings (per-user store, "Nimbrel 2.5", section "StormTracking"):
// one default each, shared by the settings page that writes them and the overlay that reads
// them, so a fresh user's plot looks the same before and after the page is saved unchanged.
#include "AppName.h"

namespace NBRClient::ObsSettings {

inline constexpr char kSection[] = "StormTracking";

inline constexpr char kStyle[] = "0";
inline constexpr char kSymbolColor[] = "16777215";
inline constexpr char kSymbolSize[] = "40";
inline constexpr char kSymbolSpacing[] = "25";
inline constexpr char kShadow[] = "0";
inline constexpr char kVisibility[] = "0";
inline constexpr char kWave[] = "0";
inline constexpr char kPressureUnit[] = "0";
// The six label fonts of the small-symbol styles.
inline constexpr char kLabelFont[] = "Arial;8;False;False;False";

// Flight category colours of the aviation style (colour numbers).
inline constexpr int kAvVFRColor = 16777215;
inline constexpr int kAvMVFRColor = 8454016;
inline constexpr int kAvIFRColor = 8454143;
inline constexpr int kAvLIFRColor = 8421631;

// Label fonts of the picture style, laid over the label's own font.
inline constexpr char kStationFontGraphic[] = "Arial;9;True;False;False";
inline constexpr char kWaveFontGraphic[] = "Arial;11;True;False;False";
inline constexpr char kPresFontGraphic[] = "Arial;9;True;True;False";
inline constexpr char kTempFontGraphic[] = "Arial;19;True;False;False";
inline constexpr char kVisFontGraphic[] = "Arial;9;True;True;False";
inline constexpr char kDewFontGraphic[] = "Arial;13;True;False;False";

}  // namespace NBRClient::ObsSettings
