/*
 * Writes the metars element: the switch as an attribute, the plain fields, then the filter and the
 * three colour scales. ReadObservations finds them again by name, so the names in both places must
 * stay in step.
 */
#include "METARConfig.h"

#include <Convert.h>

#include "FilterXml.h"
#include "SettingsReader.h"
#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromInteger;

namespace {
// Writes one scale as an element with an empty colorlevel element per step, in list order: a step
// of value 32 and colour 255 gives the attributes value 32 and color 255. LevelType is not
// written; ReadScale sets it again.
void AppendScale(XmlLines& x, std::string_view name, const std::shared_ptr<ColorLevelCollection>& scale) {
  x.Open(12, name);
  for (const auto& level : SettingsReader::Need(scale, name)) {
    // A null step ends the write with error 91, as a null scale does.
    const ColorLevel& step = SettingsReader::Need(level, "colorlevel");
    x.Empty(16, "colorlevel", {{"value", FromInteger(step.Value)}, {"color", FromInteger(step.Color)}});
  }
  x.Close(12, name);
}
}  // namespace

std::string METARConfig::ToXML() const {
  XmlLines x;
  x.Open(8, "metars", "checked", FromBoolean(Checked))
      .Value(13, "url", URL)
      .Value(13, "lastupdated", Platform::FromDate(LastUpdated))
      .Value(13, "downloadinterval", FromInteger(DownloadInterval))
      .Value(13, "alertsound", AlertSound)
      .Value(13, "showlabel", FromBoolean(ShowLabel))
      .Value(13, "showsky", FromBoolean(ShowSky))
      .Value(13, "showtemp", FromBoolean(ShowTemp))
      .Value(13, "showdew", FromBoolean(ShowDew))
      .Value(13, "showpressure", FromBoolean(ShowPressure))
      .Value(13, "showpressurerise", FromBoolean(ShowPressureRise))
      .Value(13, "showweather", FromBoolean(ShowWeather))
      .Value(13, "showwind", FromBoolean(ShowWind));
  AppendFilterXml(x, 13, DownloadFilter);
  AppendScale(x, "windcolor", WindColorCollection);
  AppendScale(x, "tempcolor", TempColorCollection);
  AppendScale(x, "dewcolor", DewColorCollection);
  x.Close(8, "metars");
  return x.Text();
}

}  // namespace NBRConfig
