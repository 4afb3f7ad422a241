/*
 * Writes the application settings as the appconfig element, with the window placement nested in a
 * form element. The program folder and the user identifier are left out. File names go out as
 * held, which after a load means with the program folder already in place of its placeholder.
 */
#include "AppConfig.h"

#include <Convert.h>

#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromInteger;

std::string AppConfig::ToXML() const {
  XmlLines x;
  // A tag renamed here must be renamed in LoadAppConfig too, which looks the values up by name.
  x.Open(4, "appconfig")
      .Value(8, "version", "2.0")
      .Value(8, "localtime", FromInteger(LocalTime))
      .Value(8, "filterfile", FilterFile)
      .Value(8, "cityfile", CityFile)
      .Value(8, "clearcacheonexit", FromBoolean(ClearCacheOnExit))
      .Value(8, "splash", FromBoolean(Splash))
      .Value(8, "uselastcatalog", FromBoolean(UseLastCatalog))
      .Value(8, "defaultcatalog", DefaultCatalog)
      .Value(8, "mapproject", MapProject)
      .Value(8, "catalogproject", CatalogProject)
      .Value(8, "maxshapes", FromInteger(MaxShapes))
      .Value(8, "consolelogsize", FromInteger(ConsoleLogSize))
      .Value(8, "systemstate", FromInteger(SystemState))
      .Open(8, "form")
      .Value(12, "windowstate", FromInteger(FormWindowState))
      .Value(12, "left", FromInteger(FormLeft))
      .Value(12, "top", FromInteger(FormTop))
      .Value(12, "width", FromInteger(FormWidth))
      .Value(12, "height", FromInteger(FormHeight))
      .Close(8, "form")
      .Close(4, "appconfig");
  return x.Text();
}

}  // namespace NBRConfig
