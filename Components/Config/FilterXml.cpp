/*
 * Appends a filter to XML lines the caller has already begun, so it fits at whatever depth it is
 * given. The three lists go through one helper, which writes the list's opening and closing tags
 * even when there are no entries.
 */
#include "FilterXml.h"

#include <Convert.h>

#include "SettingsReader.h"

namespace NBRConfig {

namespace {
void AppendList(XmlLines& x, int indent, std::string_view list, std::string_view item,
                const std::shared_ptr<StringCollection>& items) {
  x.Open(indent, list);
  // A null entry is written as an empty item, so the number of items stays the same.
  for (const auto& text : SettingsReader::Need(items, list)) x.Value(indent + 4, item, text ? *text : std::string());
  x.Close(indent, list);
}
}  // namespace

void AppendFilterXml(XmlLines& x, int indent, const std::shared_ptr<Filter>& filter) {
  const Filter& f = SettingsReader::Need(filter, "filter");
  x.Open(indent, "filter", "action", Platform::FromInteger(static_cast<std::int32_t>(f.Action)))
      .Value(indent + 4, "country", f.Country);
  AppendList(x, indent + 4, "regioncollection", "region", f.RegionCollection);
  AppendList(x, indent + 4, "statecollection", "state", f.StateCollection);
  AppendList(x, indent + 4, "stationcollection", "station", f.StationCollection);
  x.Close(indent, "filter");
}

}  // namespace NBRConfig
