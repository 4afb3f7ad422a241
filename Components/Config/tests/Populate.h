#pragma once
// Fills every setting of a manager with values that differ by `variant`, so that a test can
// tell which of two models a setting came from.
#include <string>

#include "ConfigurationManager.h"

namespace NBRConfigTest {

inline void Populate(NBRConfig::ConfigurationManager& m, int v) {
  const std::string n = std::to_string(v);
  auto& a = *m.AppConfig;
  a.Splash = true;
  a.CatalogProject = "/srv/nbr" + n + "/data/catalog.ttkgp";
  a.CityFile = "/srv/nbr" + n + "/data/cities.xml";
  a.FormWindowState = static_cast<std::int16_t>(v % 3);
  a.MaxShapes = 100000 + v;
  a.UseLastCatalog = v % 2 == 1;
  a.FilterFile = "/srv/nbr" + n + "/data/regions.xml";
  a.MapProject = "/srv/nbr" + n + "/data/Roads & Rivers <US>.ttkgp";
  a.ConsoleLogSize = static_cast<std::int16_t>(512 + v);
  a.ClearCacheOnExit = v % 2 == 0;
  a.LocalTime = static_cast<std::int16_t>(-5 - v);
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
}

}  // namespace NBRConfigTest
