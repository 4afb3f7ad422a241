#pragma once
// Where the download engine is reached and the proxy and firewall settings of downloads.
// The passwords are held as given and stored as the file's element text: the settings file
// is written readable by its owner only, and no password may reach a log.
#include <cstdint>
#include <string>

namespace NBRConfig {

struct ConnConfig {
  std::string FirewallPassword;
  std::string FirewallUsername;
  std::string FirewallPort;  // text, as the dialogs hold it
  std::string FirewallServer;
  bool UseFirewall = false;
  std::string UDPServerHost;
  std::int32_t UDPServerPort = 0;
  bool AutoDisconnect = false;
  std::string ProxyPassword;
  std::string ProxyUsername;
  std::string ProxyPort;  // text; the engine converts it when it uses it
  std::string ProxyServer;
  bool UseProxy = false;

  // The connconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
