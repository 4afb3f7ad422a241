/*
 * Writes the connection settings as the connconfig element, one flat chain of values that the
 * configuration manager's load reads back by name. The returned text holds the proxy and firewall
 * passwords as they are, so it must be kept out of logs too.
 */
#include "ConnConfig.h"

#include <Convert.h>

#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromInteger;

std::string ConnConfig::ToXML() const {
  XmlLines x;
  x.Open(4, "connconfig")
      .Value(8, "udpserverhost", UDPServerHost)
      .Value(8, "udpserverport", FromInteger(UDPServerPort))
      .Value(8, "useproxy", FromBoolean(UseProxy))
      .Value(8, "proxyserver", ProxyServer)
      .Value(8, "proxyport", ProxyPort)
      .Value(8, "proxyusername", ProxyUsername)
      .Value(8, "proxypassword", ProxyPassword)
      .Value(8, "usefirewall", FromBoolean(UseFirewall))
      .Value(8, "firewallserver", FirewallServer)
      .Value(8, "firewallport", FirewallPort)
      .Value(8, "firewallusername", FirewallUsername)
      .Value(8, "firewallpassword", FirewallPassword)
      .Value(8, "autodisconnect", FromBoolean(AutoDisconnect))
      .Close(4, "connconfig");
  return x.Text();
}

}  // namespace NBRConfig
