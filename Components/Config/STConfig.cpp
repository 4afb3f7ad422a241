/*
 * Joins the six product sections into one stconfig element, each section writing itself. A null
 * section raises error 91 through Need, so the caller gets the whole text or none.
 */
#include "STConfig.h"

#include "SettingsReader.h"
#include "XmlLines.h"

namespace NBRConfig {

using SettingsReader::Need;

std::string STConfig::ToXML() const {
  XmlLines x;
  x.Open(4, "stconfig")
      .Append(Need(WarningConfig, "WarningConfig").ToXML())
      .Append(Need(WatchConfig, "WatchConfig").ToXML())
      .Append(Need(StormAttributesConfig, "StormAttributesConfig").ToXML())
      .Append(Need(MDConfig, "MDConfig").ToXML())
      .Append(Need(OutlookConfig, "OutlookConfig").ToXML())
      .Append(Need(METARConfig, "METARConfig").ToXML())
      .Close(4, "stconfig");
  return x.Text();
}

}  // namespace NBRConfig
