/*
 * Gives the sections of a manager test values computed from a small number, writing straight into
 * the objects the manager holds. Plain settings are assigned, but regions, states, stations and
 * color levels are added to their collections, so a second call on the same manager would leave
 * them twice. Storm styles go through local helpers that set only the groups of fields a kind
 * reads back. Tests that spoil a saved file search for some of these values as literal text, so
 * the formulas and those tests must change together.
 */
#pragma once
// Fills every setting of a manager with values that differ by `variant`, so that a test can
// tell which of two models a setting came from.
#include <string>

#include <DateTime.h>

#include "ConfigurationManager.h"

namespace NBRConfigTest {

// The sections and their nested parts must all be present, as they are dereferenced without a
// check. The tests use the variants 1 and 2; the dates and the data bits also limit how large a
// variant may get.
inline void Populate(NBRConfig::ConfigurationManager& m, int v) {
  const std::string n = std::to_string(v);
  auto& a = *m.AppConfig;
  // Has to stay true for variant 2, since a test looks for the element with the text True in order
  // to empty it.
  a.Splash = true;
  a.CatalogProject = "/srv/nbr" + n + "/data/catalog.ttkgp";
  a.CityFile = "/srv/nbr" + n + "/data/cities.xml";
  a.FormWindowState = static_cast<std::int16_t>(v % 3);
  a.MaxShapes = 100000 + v;
  a.UseLastCatalog = v % 2 == 1;
  a.FilterFile = "/srv/nbr" + n + "/data/regions.xml";
  // Holds an ampersand and angle brackets, so this path survives a round trip only if it is
  // escaped.
  a.MapProject = "/srv/nbr" + n + "/data/Roads & Rivers <US>.ttkgp";
  a.ConsoleLogSize = static_cast<std::int16_t>(512 + v);
  a.ClearCacheOnExit = v % 2 == 0;
  // Variant 2 gives -7, the text that the overflow test replaces with 40000.
  a.LocalTime = static_cast<std::int16_t>(-5 - v);
  // Height and width lie beyond 16 bits on purpose, to show that they are kept as wider numbers
  // than the top and left edges.
  a.FormHeight = 90000 + v;
  a.FormWidth = 120000 + v;
  a.FormTop = static_cast<std::int16_t>(300 + v);
  a.FormLeft = static_cast<std::int16_t>(-120 - v);
  a.DefaultCatalog = "/srv/nbr" + n + "/catalogs/plains.nbr";

  auto& c = *m.ConnConfig;
  c.UDPServerHost = "127.0.0." + n;
  c.UDPServerPort = 51000 + v;
  c.UseProxy = true;
  c.ProxyServer = "proxy" + n + ".example.org/?a=1&b=2";
  // The letter at the end shows that this port is held as text; variant 2 gives "80802x".
  c.ProxyPort = "8080" + n + "x";
  c.ProxyUsername = "chaser" + n;
  c.ProxyPassword = "p<&>\"'" + n;
  c.UseFirewall = v % 2 == 1;
  c.FirewallServer = "fw" + n + ".example.org";
  c.FirewallPort = "1080";
  c.FirewallUsername = "fwuser" + n;
  c.FirewallPassword = "fw&secret" + n;
  c.AutoDisconnect = true;

  auto& g = *m.GPSConfig;
  g.HomeLabel = "KD0" + n + " & crew";
  g.HomeIcon = static_cast<std::int16_t>(-1 + v);
  g.HomeLongitude = -97.5 - v;
  // Steps of one from 35.25 are exact in binary, so the value comes back equal. Variant 2 gives
  // 37.25, which a test looks for in the file.
  g.HomeLatitude = 35.25 + v;
  g.RefreshInterval = static_cast<std::int16_t>(5 + v);
  g.BaudRate = v % 2 ? "4800" : "9600";
  g.ShowTrail = true;
  g.Icon = static_cast<std::int16_t>(7 + v);
  g.StopBits = static_cast<std::int16_t>(1 + v);
  g.DataBits = static_cast<std::int16_t>(8 - v);
  g.Parity = v % 2 ? "N" : "E";
  g.CommPort = static_cast<std::int16_t>(3 + v);
  g.Protocol = static_cast<NBRGPS::DeviceProtocol>(v % 3);

  auto& r = *m.APRSConfig;
  r.Callsign = "N0CALL-" + n;
  r.BeaconInterval = static_cast<std::int16_t>(600 + v);
  r.BaudRate = "1200";
  // Each station ends with CR LF, the last one too, because that is the form in which loading puts
  // the list together.
  r.FilterList = "KB" + n + "AAA\r\nW" + n + "XYZ\r\n";
  r.FilterRange = static_cast<std::int16_t>(50 + v);
  r.FilterAction = static_cast<std::int16_t>(v % 3);
  r.Parity = "O";
  r.StopBits = static_cast<std::int16_t>(2);
  r.DataBits = static_cast<std::int16_t>(7);
  r.CommPort = static_cast<std::int16_t>(2 + v);
  r.Protocol = 0;
  r.ShowTrail = true;
  r.ShowLastUpdated = v % 2 == 1;
  r.ShowLabel = true;
  r.ShowIcon = v % 2 == 0;
  r.Icon = static_cast<std::int16_t>(11 + v);

  m.PerimeterConfig->Filepath = "/srv/nbr" + n + "/perimeters.xml";
  m.LayerConfig->Filepath = "/srv/nbr" + n + "/layers.xml";

  // Storm tracking: only the style fields that each kind reads back, so that a round trip
  // gives the same model.
  auto& st = *m.STConfig;
  // Counts the styles across all kinds, so that no two styles of a model share a blink rate or a
  // sound file and a mix-up between them shows.
  int k = 0;
  // The flags choose the groups of fields to fill; a field that is set but not read back would
  // make the reloaded model differ from the saved one.
  const auto style = [&](NBRConfig::StormElementConfig& s, bool icon, bool area, bool warning, bool watchLike) {
    ++k;
    if (icon) s.Icon = static_cast<std::int16_t>(v * 100 + k);
    if (area) {
      // The variant sits above the low 16 bits and the counter within them: the third style of
      // variant 2 gets 0x020003.
      s.Color = 0x010000 * v + k;
      s.Transparency = static_cast<std::int16_t>(k + v);
      s.BorderWidth = static_cast<std::int16_t>(1 + v);
      s.ShowLabel = true;
    }
    s.Blink = true;
    // With 21 styles in all, variant 1 runs from 251 to 271 and variant 2 from 501 to 521, so the
    // two never overlap.
    s.BlinkRate = static_cast<std::int16_t>(250 * v + k);
    if (warning) s.ShowIcon = s.ShowDirection = s.ShowSpeed = s.ShowTimeExpires = true;
    if (watchLike) s.ShowEffectiveTime = true;
    s.AlertSound = "/srv/nbr" + n + "/sounds/" + std::to_string(k) + " & more.wav";
  };
  const auto header = [&](NBRConfig::AreaProductConfig& a, const std::string& feed) {
    a.Checked = true;
    a.URL = "http://127.0.0." + n + "/feeds/" + feed + "?a=1&b=2";
    // The length of the feed's name makes the interval: "Warnings.xml" has 12 characters, so
    // variant 1 gives 13.
    a.DownloadInterval = static_cast<std::int16_t>(feed.size() + static_cast<size_t>(v));
    a.LastUpdated = Platform::MakeDate(2026, 5, 20 + v, 20, 1, 30);
  };
  header(*st.WarningConfig, "Warnings.xml");
  // The list holds the addresses of the style pointers, hence the double dereference. The helper
  // changes the styles in place.
  for (auto* s : {&st.WarningConfig->Tornado, &st.WarningConfig->Severe, &st.WarningConfig->FlashFlood})
    style(**s, true, true, true, false);
  header(*st.WatchConfig, "Watches.xml");
  for (auto* s : {&st.WatchConfig->Tornado, &st.WatchConfig->Severe, &st.WatchConfig->FlashFlood})
    style(**s, true, true, false, true);
  header(*st.MDConfig, "MD.xml");
  auto& md = *st.MDConfig;
  // These kinds and the outlooks below get no icon number; they take the area fields and the
  // effective time flag.
  for (auto* s : {&md.TornadoWatch, &md.SevereWatch, &md.SeverePotential, &md.HeavyRain, &md.HeavySnow,
                  &md.FreezingRain, &md.MixedPrecip, &md.Other})
    style(**s, false, true, false, true);
  header(*st.OutlookConfig, "Outlooks.xml");
  auto& ol = *st.OutlookConfig;
  for (auto* s : {&ol.GeneralRisk, &ol.SlightRisk, &ol.ModerateRisk, &ol.HighRisk}) style(**s, false, true, false, true);

  auto& sa = *st.StormAttributesConfig;
  sa.Checked = true;
  sa.URL = "http://127.0.0." + n + "/feeds/SA.xml";
  sa.DownloadInterval = static_cast<std::int16_t>(5 + v);
  sa.LastUpdated = Platform::MakeDate(2026, 4, v, 6, 30, 0);
  sa.ViewFilter->Action = static_cast<NBRConfig::FilterAction>(v % 3);
  sa.ViewFilter->Country = "US&" + n;
  // One region comes twice on purpose, so a round trip also shows that duplicates and their order
  // are kept.
  for (const char* region : {"northcentral", "southeast", "northcentral"})
    sa.ViewFilter->RegionCollection->Add(std::make_shared<std::string>(region + n));
  sa.ViewFilter->StateCollection->Add(std::make_shared<std::string>("OK"));
  sa.ViewFilter->StationCollection->Add(std::make_shared<std::string>("KTLX" + n));
  auto& cell = *sa.CentroidConfig;
  cell.ShowCellID = cell.ShowCentroid = cell.ShowTrack = cell.Blink = true;
  cell.Color = 16777215 - v;
  cell.LineWidth = static_cast<std::int16_t>(2 + v);
  cell.BlinkRate = static_cast<std::int16_t>(400 + v);
  cell.AlertSound = "/srv/nbr" + n + "/sounds/cell.wav";
  for (auto* s : {&sa.TVSConfig, &sa.MesoConfig, &sa.HailConfig}) {
    // The helper sets ShowIcon only together with the direction, speed and expiry flags of a
    // warning, so it is set separately here.
    style(**s, true, false, false, false);
    (*s)->ShowIcon = true;
  }

  auto& o = *st.METARConfig;
  o.Checked = true;
  o.URL = "http://127.0.0." + n + "/feeds/Obs.xml";
  o.DownloadInterval = static_cast<std::int16_t>(15 + v);
  o.LastUpdated = Platform::MakeDate(2026, 3, v, 0, 0, 0);
  o.AlertSound = "/srv/nbr" + n + "/sounds/obs.wav";
  o.ShowWind = o.ShowSky = o.ShowDew = o.ShowLabel = true;
  // These flags swap with the two below from one variant to the other, so a flag read into the
  // wrong field would be noticed.
  o.ShowWeather = o.ShowTemp = v % 2 == 1;
  o.ShowPressure = o.ShowPressureRise = v % 2 == 0;
  o.DownloadFilter->Action = NBRConfig::FilterAction::Exclude;
  o.DownloadFilter->StateCollection->Add(std::make_shared<std::string>("TX" + n));
  // Makes a new level on each call, so equal steps are still separate objects in the scale.
  const auto step = [](NBRConfig::ColorLevelCollection& scale, NBRConfig::LevelType type, int value, int color) {
    auto level = std::make_shared<NBRConfig::ColorLevel>();
    level->LevelType = type;
    level->Value = static_cast<std::int16_t>(value);
    level->Color = color;
    scale.Add(level);
  };
  step(*o.WindColorCollection, NBRConfig::LevelType::Wind, 25 + v, 255);
  step(*o.WindColorCollection, NBRConfig::LevelType::Wind, 10, 65280);  // out of order on purpose
  step(*o.WindColorCollection, NBRConfig::LevelType::Wind, 10, 65280);
  // A negative level, -21 for variant 1, shows that the sign is kept.
  step(*o.TempColorCollection, NBRConfig::LevelType::Temp, -20 - v, 16711680);
  step(*o.DewColorCollection, NBRConfig::LevelType::Dew, 60 + v, 65535);
}

}  // namespace NBRConfigTest
