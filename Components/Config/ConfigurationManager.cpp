/*
 * Loads, saves and hands over the settings as a whole. A load parses the file and fills the
 * existing section objects one after another, finding their elements by name; a save joins the
 * sections' own XML and passes it through the parser before writing. Both go through one
 * known-file record, which TakeAsUnchanged also tells which text counts as unaltered. AppPath must
 * be set before a load, because paths are resolved against it as they are read and the file does
 * not supply it.
 */
#include "ConfigurationManager.h"

#include <Paths.h>
#include <Text.h>
#include <Xml.h>

#include "STConfigReader.h"
#include "SettingsReader.h"

namespace NBRConfig {

namespace R = SettingsReader;

namespace {
// Must stay in lower case, because ResolvePath looks for it in a lower-cased copy of the text.
constexpr std::string_view kPlaceholder = "{app_path}";
}

std::string ConfigurationManager::Version() const { return "2.1.0"; }

void ConfigurationManager::TakeSettings(const ConfigurationManager& other) {
  // Only the pointers are copied, so both managers share the sections afterwards and a change
  // through one shows in the other. The program folder comes along with AppConfig.
  AppConfig = other.AppConfig;
  GPSConfig = other.GPSConfig;
  APRSConfig = other.APRSConfig;
  ConnConfig = other.ConnConfig;
  PerimeterConfig = other.PerimeterConfig;
  STConfig = other.STConfig;
  LayerConfig = other.LayerConfig;
  // Settings taken whole from another file were read, as a load reads them: no change of the user's.
  TakeAsUnchanged();
}

std::string ConfigurationManager::ResolvePath(std::string_view text) const {
  const std::string& appPath = R::Need(AppConfig, "AppConfig").AppPath;
  // The search runs on the folded copy and the cutting on the original, so the other letters keep
  // their case. This works because ASCII folding moves no positions.
  const std::string folded = Platform::ToLowerAscii(text);
  std::string out;
  size_t pos = 0;
  // With AppPath "/opt/x", the text "{App_Path}/a.xml" is hit at 0, pos moves to 10 and the rest
  // is added after the loop, giving "/opt/x/a.xml". The inserted folder is not searched again, so
  // a placeholder inside it cannot cause an endless loop.
  for (size_t hit; (hit = folded.find(kPlaceholder, pos)) != std::string::npos; pos = hit + kPlaceholder.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(appPath);
  }
  out.append(text.substr(pos));
  return out;
}

std::string ConfigurationManager::FileAtUse(std::string_view name) const {
  // The placeholder is replaced first, so that a name beginning with an absolute program folder is
  // already absolute when it is placed in the folder.
  return Platform::FileInFolder(R::Need(AppConfig, "AppConfig").AppPath, ResolvePath(name));
}

std::string ConfigurationManager::PerimeterFile() const {
  return FileAtUse(R::Need(PerimeterConfig, "PerimeterConfig").Filepath);
}

std::string ConfigurationManager::CustomLayersFile() const { return FileAtUse(R::Need(LayerConfig, "LayerConfig").Filepath); }

std::string ConfigurationManager::DefaultCatalogFile() const { return FileAtUse(R::Need(AppConfig, "AppConfig").DefaultCatalog); }

std::string ConfigurationManager::FilterFile() const { return FileAtUse(R::Need(AppConfig, "AppConfig").FilterFile); }

std::string ConfigurationManager::CityFile() const { return FileAtUse(R::Need(AppConfig, "AppConfig").CityFile); }

std::string ConfigurationManager::CatalogProjectFile() const {
  return FileAtUse(R::Need(AppConfig, "AppConfig").CatalogProject);
}

void ConfigurationManager::Load(const std::string& File) {
  // Begun before the parse, so that an unreadable file reaches Failed just as a bad value does.
  Platform::KnownFile::Loading loading = file_.StartLoading(File, [this] { return Text(); });
  try {
    const Platform::XmlDocument document = Platform::XmlDocument::LoadFile(File);
    const Platform::XmlNode root = document.Root();
    if (!root)
      R::RaiseObjectNotSet("the settings file " + File + " is missing, unreadable or not well-formed XML (" +
                           document.Problem() + ")");
    LoadAppConfig(R::Child(root, "appconfig"));
    LoadConnConfig(R::Child(root, "connconfig"));
    LoadGPSConfig(R::Child(root, "gpsconfig"));
    LoadAPRSConfig(R::Child(root, "aprsconfig"));
    LoadPerimeterConfig(R::Child(root, "perimeterconfig"));
    LoadLayerConfig(R::Child(root, "layerconfig"));
    LoadSTConfig(R::Child(root, "stconfig"));
    loading.Done();
  } catch (...) {
    // The record learns of the failure before the same error goes on to the caller.
    loading.Failed(std::current_exception());
    throw;
  }
}

void ConfigurationManager::TakeAsUnchanged() const {
  try {
    // Text() runs before Holds, so when composing raises, for example on a null section, the
    // record is told nothing new.
    file_.Holds(Text());
  } catch (...) {
    // A setting that cannot be written: every save is a change then.
  }
}

bool ConfigurationManager::Save(const std::string& File) const {
  // The text is composed in full before the file is touched, so a null section or text that does
  // not parse raises without writing anything.
  return file_.WriteOrKeepBeside(File, Text(), /*ownerOnly=*/true);
}

std::string ConfigurationManager::Text() const {
  std::string text = "<configuration version=\"2.0\">";
  text += R::Need(AppConfig, "AppConfig").ToXML();
  text += R::Need(ConnConfig, "ConnConfig").ToXML();
  text += R::Need(GPSConfig, "GPSConfig").ToXML();
  text += R::Need(APRSConfig, "APRSConfig").ToXML();
  text += R::Need(STConfig, "STConfig").ToXML();
  text += R::Need(PerimeterConfig, "PerimeterConfig").ToXML();
  text += R::Need(LayerConfig, "LayerConfig").ToXML();
  text += "</configuration>";
  // Parsing the joined text shows that it is well-formed. The result is then taken from the
  // document, so what is saved is the parser's rendering and not the joined string.
  const Platform::XmlDocument document = Platform::XmlDocument::Parse(text);
  if (!document.HasRoot())
    Platform::Raise(Platform::InvalidArgument, R::kSource, "The settings could not be composed as XML");
  return document.Text();
}

void ConfigurationManager::LoadAppConfig(const Platform::XmlNode& e) {
  // The local pointer keeps the section alive while the reference is in use, even if the member is
  // replaced meanwhile. The other section loaders do the same.
  const std::shared_ptr<NBRConfig::AppConfig> section = AppConfig;
  NBRConfig::AppConfig& s = R::Need(section, "AppConfig");
  s.Version = R::Text(e, "version");
  s.MapProject = ResolvePath(R::Text(e, "mapproject"));
  s.CatalogProject = ResolvePath(R::Text(e, "catalogproject"));
  s.MaxShapes = R::Long(e, "maxshapes");
  s.FilterFile = ResolvePath(R::Text(e, "filterfile"));
  s.CityFile = ResolvePath(R::Text(e, "cityfile"));
  s.LocalTime = R::Integer(e, "localtime");
  s.UseLastCatalog = R::Boolean(e, "uselastcatalog");
  s.DefaultCatalog = ResolvePath(R::Text(e, "defaultcatalog"));
  s.ClearCacheOnExit = R::Boolean(e, "clearcacheonexit");
  s.Splash = R::Boolean(e, "splash");
  const Platform::XmlNode form = R::Child(e, "form");
  s.FormWindowState = R::Integer(form, "windowstate");
  s.FormLeft = R::Integer(form, "left");
  s.FormTop = R::Integer(form, "top");
  s.FormWidth = R::Long(form, "width");
  s.FormHeight = R::Long(form, "height");
  s.ConsoleLogSize = R::Integer(e, "consolelogsize");
}

void ConfigurationManager::LoadConnConfig(const Platform::XmlNode& e) {
  const std::shared_ptr<NBRConfig::ConnConfig> section = ConnConfig;
  NBRConfig::ConnConfig& s = R::Need(section, "ConnConfig");
  s.UDPServerHost = R::Text(e, "udpserverhost");
  s.UDPServerPort = R::Long(e, "udpserverport");
  s.UseProxy = R::Boolean(e, "useproxy");
  s.ProxyServer = R::Text(e, "proxyserver");
  s.ProxyPort = R::Text(e, "proxyport");
  s.ProxyUsername = R::Credential(e, "proxyusername");
  s.ProxyPassword = R::Credential(e, "proxypassword");
  s.UseFirewall = R::Boolean(e, "usefirewall");
  s.FirewallServer = R::Text(e, "firewallserver");
  s.FirewallPort = R::Text(e, "firewallport");
  s.FirewallUsername = R::Credential(e, "firewallusername");
  s.FirewallPassword = R::Credential(e, "firewallpassword");
  s.AutoDisconnect = R::Boolean(e, "autodisconnect");
}

void ConfigurationManager::LoadGPSConfig(const Platform::XmlNode& e) {
  const std::shared_ptr<NBRConfig::GPSConfig> section = GPSConfig;
  NBRConfig::GPSConfig& s = R::Need(section, "GPSConfig");
  // Any 32-bit number is kept: the receiver library decides what it supports.
  s.Protocol = static_cast<NBRGPS::DeviceProtocol>(R::Long(e, "protocol"));
  s.CommPort = R::Integer(e, "commport");
  s.BaudRate = R::Text(e, "baudrate");
  s.Parity = R::Text(e, "parity");
  s.DataBits = R::Integer(e, "databits");
  s.StopBits = R::Integer(e, "stopbits");
  s.Icon = R::Integer(e, "icon");
  s.ShowTrail = R::Boolean(e, "showtrail");
  s.RefreshInterval = R::Integer(e, "refreshinterval");
  const Platform::XmlNode home = R::Child(e, "homebase");
  s.HomeIcon = R::Integer(home, "icon");
  s.HomeLatitude = R::Double(home, "latitude");
  s.HomeLongitude = R::Double(home, "longitude");
  s.HomeLabel = R::Text(home, "label");
}

void ConfigurationManager::LoadAPRSConfig(const Platform::XmlNode& e) {
  const std::shared_ptr<NBRConfig::APRSConfig> section = APRSConfig;
  NBRConfig::APRSConfig& s = R::Need(section, "APRSConfig");
  s.Icon = R::Integer(e, "icon");
  s.Protocol = R::Integer(e, "protocol");
  s.CommPort = R::Integer(e, "commport");
  s.BaudRate = R::Text(e, "baudrate");
  s.Parity = R::Text(e, "parity");
  s.DataBits = R::Integer(e, "databits");
  s.StopBits = R::Integer(e, "stopbits");
  s.ShowIcon = R::Boolean(e, "showicon");
  s.ShowLabel = R::Boolean(e, "showlabel");
  s.ShowLastUpdated = R::Boolean(e, "showlastupdated");
  s.ShowTrail = R::Boolean(e, "showtrail");
  s.BeaconInterval = R::Integer(e, "beaconinterval");
  s.Callsign = R::Text(e, "callsign");
  const Platform::XmlNode filter = R::Child(e, "filter");
  s.FilterAction = R::IntegerAttribute(filter, "action");
  s.FilterRange = R::Integer(filter, "range");
  // Stations A and B read into an empty list give "A\r\nB\r\n"; a second load into the same object
  // would hold them twice. The CR LF after the last station adds no item on saving, because
  // FilterStations drops blank pieces.
  R::ForEachItem(R::Child(filter, "stationcollection"),
                 [&](const std::string& station) { s.FilterList += station + "\r\n"; });
}

void ConfigurationManager::LoadPerimeterConfig(const Platform::XmlNode& e) {
  const std::shared_ptr<NBRConfig::PerimeterConfig> section = PerimeterConfig;
  NBRConfig::PerimeterConfig& s = R::Need(section, "PerimeterConfig");
  // The resolved path is what is held, so a later save writes the folder itself and not the
  // placeholder.
  s.Filepath = ResolvePath(R::Text(e, "filepath"));
}

void ConfigurationManager::LoadLayerConfig(const Platform::XmlNode& e) {
  const std::shared_ptr<NBRConfig::LayerConfig> section = LayerConfig;
  NBRConfig::LayerConfig& s = R::Need(section, "LayerConfig");
  s.Filepath = ResolvePath(R::Text(e, "filepath"));
}

void ConfigurationManager::LoadSTConfig(const Platform::XmlNode& e) {
  const std::shared_ptr<NBRConfig::STConfig> section = STConfig;
  // The path rule is passed in as a function, because ResolvePath is private to this class and
  // needs its AppPath.
  ReadSTConfig(e, R::Need(section, "STConfig"), [this](std::string_view text) { return ResolvePath(text); });
}

}  // namespace NBRConfig
