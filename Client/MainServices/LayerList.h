#pragma once
// The layer pane's check-box list as the main window and the map windows use it: one row per
// overlay family (keyed "_GPS", "_SA" ...) and per custom layer (keyed by its title).
#include <string>
#include <string_view>

#include "Event.h"
#include "Text.h"

namespace NBRClient {

class LayerList {
 public:
  virtual ~LayerList() = default;
  // Marks the product row of the map whose download has started; any other key, or none,
  // clears the mark.
  virtual void DownloadingMap(const std::string& sKey) = 0;
  // Ticks the item without raising ItemCheck; a key the list lacks is an error.
  virtual void TickItem(const std::string& layerKey) = 0;
  // The item's tick; a key the list lacks is an error.
  virtual bool Checked(const std::string& key) const = 0;
  // Sets the item's tick without raising ItemCheck; a key the list lacks is an error.
  virtual void SetChecked(const std::string& key, bool checked) = 0;
  // Clears every tick without raising ItemCheck.
  virtual void UncheckAll() = 0;

  // The user changed the tick of the item with this key.
  Platform::Event<const std::string&> ItemCheck;

  // Names a custom layer may not take: the family keys and the map windows' own layers, which
  // a layer of that title would switch or delete in their place (compared without case).
  static bool IsReservedTitle(std::string_view title) {
    static constexpr std::string_view reserved[] = {
        "_GPS",      "_SAP",      "_PosTrack", "_SA",       "_SAPath",   "_METAR",    "_Report",   "_Warning",
        "_Warning1", "_Warning2", "_Warning3", "_Watch",    "_Watch1",   "_Watch2",   "_Watch3",   "_MD",
        "_MD0",      "_MD1",      "_MD2",      "_MD3",      "_MD4",      "_MD5",      "_MD6",      "_MD7",
        "_MD8",      "_Outlook",  "_Outlook1", "_Outlook2", "_Outlook3", "_Outlook4", "_Measure",  "Image1"};
    for (std::string_view name : reserved)
      if (Platform::EqualsIgnoreCase(name, title)) return true;
    // Animation frames take Image and a number.
    return title.size() > 5 && Platform::EqualsIgnoreCase(title.substr(0, 5), "Image") &&
           title.find_first_not_of("0123456789", 5) == std::string_view::npos;
  }
};

}  // namespace NBRClient
