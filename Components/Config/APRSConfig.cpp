/*
 * Turns the packet-radio settings into their aprsconfig element. One chain writes the single
 * values and leaves the filter element open, so that a loop can add the stations before the
 * closing tags. The stations are held as one string and cut into items only here; the
 * configuration manager's load joins them again with CR LF.
 */
#include "APRSConfig.h"

#include <Convert.h>
#include <vector>

#include "XmlLines.h"

namespace NBRConfig {

using Platform::FromBoolean;
using Platform::FromInteger;

namespace {
// Only the space character is trimmed; tabs and line ends stay. Text of spaces alone gives an
// empty string.
std::string TrimSpaces(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The stations of the list as they are written: split at every line end (CR LF, or a lone
// LF or CR as a Linux text box gives them), blank lines left out.
std::vector<std::string> FilterStations(std::string_view filterList) {
  const std::string list = TrimSpaces(filterList);
  std::vector<std::string> stations;
  size_t start = 0;
  // The bound includes size(), so an empty list, or one ending in a line end, gets one last empty
  // piece, which is dropped as blank.
  while (start <= list.size()) {
    size_t end = list.find_first_of("\r\n", start);
    if (end == std::string::npos) end = list.size();
    const std::string piece = list.substr(start, end - start);
    // Trimming serves only the test for blankness; the piece is stored with its own spaces.
    if (!TrimSpaces(piece).empty()) stations.push_back(piece);
    if (end == list.size()) break;
    // CR LF is stepped over as one line end: in "A\r\nB" the CR is at 1, so the next piece starts
    // at 3.
    start = end + ((list[end] == '\r' && end + 1 < list.size() && list[end + 1] == '\n') ? 2 : 1);
  }
  return stations;
}

}  // namespace

std::string APRSConfig::ToXML() const {
  XmlLines x;
  x.Open(4, "aprsconfig")
      .Value(8, "protocol", FromInteger(Protocol))
      .Value(8, "commport", FromInteger(CommPort))
      .Value(8, "baudrate", BaudRate)
      .Value(8, "parity", Parity)
      .Value(8, "databits", FromInteger(DataBits))
      .Value(8, "stopbits", FromInteger(StopBits))
      .Value(8, "icon", FromInteger(Icon))
      .Value(8, "refreshinterval", "")
      .Value(8, "showicon", FromBoolean(ShowIcon))
      .Value(8, "showlabel", FromBoolean(ShowLabel))
      .Value(8, "showlastupdated", FromBoolean(ShowLastUpdated))
      .Value(8, "showtrail", FromBoolean(ShowTrail))
      .Value(8, "beaconinterval", FromInteger(BeaconInterval))
      .Value(8, "callsign", Callsign)
      .Open(8, "filter", "action", FromInteger(FilterAction))
      .Value(12, "range", FromInteger(FilterRange))
      .Open(12, "stationcollection");
  for (const std::string& station : FilterStations(FilterList)) x.Value(16, "station", station);
  x.Close(12, "stationcollection").Close(8, "filter").Close(4, "aprsconfig");
  return x.Text();
}

}  // namespace NBRConfig
