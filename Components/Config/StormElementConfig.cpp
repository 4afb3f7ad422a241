/*
 * Writes a drawing style as the same thirteen field lines whatever its kind. The tables in
 * STConfigReader.cpp decide which of them each kind reads back.
 */
#include "StormElementConfig.h"

#include <Convert.h>

#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromInteger;

std::string StormElementConfig::ToXML() const {
  XmlLines x;
  // Each name here has to match a branch of ReadStyleField. A new field also needs an entry in the
  // table of each kind that uses it.
  x.Value(0, "icon", FromInteger(Icon))
      .Value(0, "color", FromInteger(Color))
      .Value(0, "transparency", FromInteger(Transparency))
      .Value(0, "borderwidth", FromInteger(BorderWidth))
      .Value(0, "blink", FromBoolean(Blink))
      .Value(0, "blinkrate", FromInteger(BlinkRate))
      .Value(0, "showicon", FromBoolean(ShowIcon))
      .Value(0, "showdirection", FromBoolean(ShowDirection))
      .Value(0, "showspeed", FromBoolean(ShowSpeed))
      .Value(0, "showeffectivetime", FromBoolean(ShowEffectiveTime))
      .Value(0, "showtimeexpires", FromBoolean(ShowTimeExpires))
      .Value(0, "showlabel", FromBoolean(ShowLabel))
      .Value(0, "alertsound", AlertSound);
  return x.Text();
}

}  // namespace NBRConfig
