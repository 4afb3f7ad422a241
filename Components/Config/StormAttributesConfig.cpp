/*
 * Writes the stormattributes element: header fields, view filter, centroid, then the three cell
 * markers. ReadStormAttributes looks up the same names, so a renamed element has to change in both
 * places. A null centroid or marker style raises error 91 and no text is returned.
 */
#include "StormAttributesConfig.h"

#include <Convert.h>

#include "FilterXml.h"
#include "SettingsReader.h"
#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromInteger;
using SettingsReader::Need;

std::string StormAttributesConfig::ToXML() const {
  XmlLines x;
  x.Open(8, "stormattributes", "checked", FromBoolean(Checked))
      .Value(13, "url", URL)
      .Value(13, "lastupdated", Platform::FromDate(LastUpdated))
      .Value(13, "downloadinterval", FromInteger(DownloadInterval));
  AppendFilterXml(x, 13, ViewFilter);
  // The namespace is spelled out because the member CentroidConfig hides the type of the same name
  // inside this struct.
  const NBRConfig::CentroidConfig& c = Need(CentroidConfig, "centroid");
  x.Open(13, "centroid")
      .Value(17, "showcellid", FromBoolean(c.ShowCellID))
      .Value(17, "showcentroid", FromBoolean(c.ShowCentroid))
      .Value(17, "showtrack", FromBoolean(c.ShowTrack))
      .Value(17, "color", FromInteger(c.Color))
      .Value(17, "linewidth", FromInteger(c.LineWidth))
      .Value(17, "blink", FromBoolean(c.Blink))
      .Value(17, "blinkrate", FromInteger(c.BlinkRate))
      .Value(17, "alertsound", c.AlertSound)
      .Close(13, "centroid");
  // Each style yields bare field lines, so the marker's name comes only from the Open and Close
  // around them.
  x.Open(13, "tvs").Append(Need(TVSConfig, "tvs").ToXML()).Close(13, "tvs");
  x.Open(13, "meso").Append(Need(MesoConfig, "meso").ToXML()).Close(13, "meso");
  x.Open(13, "hail").Append(Need(HailConfig, "hail").ToXML()).Close(13, "hail");
  x.Close(8, "stormattributes");
  return x.Text();
}

}  // namespace NBRConfig
