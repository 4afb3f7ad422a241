#pragma once
// The serial and display settings of a packet-radio position receiver and its station
// filter.
#include <cstdint>
#include <string>

namespace NBRConfig {

struct APRSConfig {
  std::string Callsign;
  std::int16_t BeaconInterval = 0;
  std::string BaudRate;
  // Callsigns of the filtered stations, one a line; empty means all stations. Loading
  // appends each stored station followed by CR LF.
  std::string FilterList;
  std::int16_t FilterRange = 0;   // statute miles
  std::int16_t FilterAction = 0;  // a FilterAction value: 0 disabled, 1 include, 2 exclude
  std::string Parity;             // "N", "E", "O", "M" or "S"
  std::int16_t StopBits = 0;
  std::int16_t DataBits = 0;
  std::int16_t CommPort = 0;
  std::int16_t Protocol = 0;  // 0 is "TNC", the only one
  bool ShowTrail = false;
  bool ShowLastUpdated = false;
  bool ShowLabel = false;
  bool ShowIcon = false;
  std::int16_t Icon = 0;

  // The aprsconfig element as text.
  std::string ToXML() const;
};

}  // namespace NBRConfig
