/*
 * Builds the element the area products share: the switch as an attribute, the feed values, then
 * each style's own text inside a tag named after the style.
 */
#include "AreaProductConfig.h"

#include <Convert.h>

#include "SettingsReader.h"
#include "XmlLines.h"

namespace NBRConfig {

std::string AreaProductConfig::AreaXML(std::string_view element, std::initializer_list<NamedStyle> styles) const {
  XmlLines x;
  x.Open(8, element, "checked", Platform::FromBoolean(Checked))
      .Value(13, "url", URL)
      .Value(13, "lastupdated", Platform::FromDate(LastUpdated))
      .Value(13, "downloadinterval", Platform::FromInteger(DownloadInterval));
  for (const auto& [name, style] : styles) {
    // The name also identifies the style in the error raised when its pointer is null.
    x.Open(13, name).Append(SettingsReader::Need(*style, name).ToXML()).Close(13, name);
  }
  x.Close(8, element);
  return x.Text();
}

}  // namespace NBRConfig
