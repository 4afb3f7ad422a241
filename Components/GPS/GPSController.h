#pragma once
// Drives a GPS receiver on a serial port that the host owns and hands over, and decodes
// what it sends into an NBRGPS::Position record: NMEA 0183 sentences, the binary position
// message of the Earthmate receivers, or NMEA after the Tripmate wake-up exchange.
// Everything runs on the host's thread, inside the port's OnComm event or the host's calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BinaryFrameReader.h"
#include "DeviceProtocol.h"
#include "Error.h"
#include "Event.h"
#include "MSG_1000.h"
#include "NmeaReader.h"
#include "Position.h"
#include "SerialPort.h"

namespace NBRGPS {

class GPSController {
 public:
  GPSController();
  ~GPSController();
  GPSController(const GPSController&) = delete;
  GPSController& operator=(const GPSController&) = delete;

  std::string Version() const;

  DeviceProtocol Protocol() const { return protocol_; }
  void SetProtocol(DeviceProtocol protocol) { protocol_ = protocol; }

  // Writes the port settings and number, opens the port and raises OnActivate. Errors come
  // back with the source "NBRGPS.ActivateGPS".
  void ActivateGPS(const std::string& Settings, std::int16_t CommPort);
  // Closes the port, starts a new record and raises OnDeactivate.
  void DeactivateGPS();

  // The host's port; from now on its OnComm runs the receive handler. Null stops the events.
  void SetObject(std::shared_ptr<SerialPort> port);

  // The last sentence taken (ending in CR), or the last raw block of binary input.
  const std::string& Sentence() const { return sentence_; }

  std::shared_ptr<NBRGPS::Position> Position() const { return record_; }
  // Makes the given record (shared with the host, not copied) the current one.
  void SetPosition(std::shared_ptr<NBRGPS::Position> record);

  // The receive routines; the controller runs them itself from the port's event.
  void ParseNMEA();
  void ParseEarthmate();
  void ParseTripmate();

  // An altitude in feet: metres ("m", any case) times 3.2808, any other unit unchanged.
  static double ConvertAltitude(const std::string& num, const std::string& unit);
  // An NMEA angle (degrees and minutes, "dddmm.mmmm") and hemisphere to signed decimal
  // degrees (despite the name): 0 for a non-number, negative for "W" and "S".
  static double Degree2Radian(const std::string& d, const std::string& s);

  Platform::Event<> OnUpdated;     // after a receive event, once the record holds data
  Platform::Event<> OnActivate;    // last step of ActivateGPS
  Platform::Event<> OnDeactivate;  // last step of DeactivateGPS

 private:
  void OnReceive();
  void DecodeSentence(const NmeaSentence& sentence);
  void ProcessMessage(std::span<const std::uint8_t> frame);
  void ParseMessage1000(std::span<const std::uint8_t, MSG_1000::kSize> frame);
  void ClearInput();

  std::shared_ptr<NBRGPS::Position> record_;
  std::string sentence_;
  DeviceProtocol protocol_ = NMEA;
  std::shared_ptr<SerialPort> port_;
  Platform::ScopedConnection portConnection_;  // declared after port_: dropped before it
  bool handshake_ = false;
  NmeaReader nmea_;
  std::string handshakeText_;
  BinaryFrameReader frames_;
  MSG_1000 message_;
  std::optional<Platform::Error> receiveError_;  // the first failure within one binary block
};

}  // namespace NBRGPS
