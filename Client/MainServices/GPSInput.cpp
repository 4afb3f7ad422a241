#include "GPSInput.h"

#include <cstdlib>

#include "AppName.h"
#include "ClientContext.h"
#include "Convert.h"
#include "Error.h"
#include "SpeedSamples.h"
#include "Text.h"

namespace NBRClient {

namespace {
constexpr const char* kActivateSource = "GPS Activate";

bool HasFix(std::int32_t status) { return status == GPSPosition::kFix2D || status == GPSPosition::kFix3D; }
}  // namespace

GPSInput::GPSInput(Peers peers) : peers_(std::move(peers)) {
  connection_ = Platform::ScopedConnection(
      peers_.port.ReceiveSentence,
      peers_.port.ReceiveSentence.Connect([this](const GPSSentence& s) { NMEAComm_ReceiveSentence(s); }));
  lostConnection_ =
      Platform::ScopedConnection(peers_.port.PortLost, peers_.port.PortLost.Connect([this] { DeviceLost(); }));
}

// The receiver was unplugged: the GPS ends switched off as if the user had done it, and the
// last fix is not shown as current any more.
void GPSInput::DeviceLost() {
  try {
    WriteLine("The GPS device was disconnected.");
    Deactivate();
  } catch (...) {
    ReportCaught(kActivateSource);
  }
  g_GPSActive = false;
  try {
    if (peers_.activateCommand.setState) peers_.activateCommand.setState(0);
  } catch (...) {
    ReportCaught(kActivateSource);
  }
}

void GPSInput::NMEAComm_ReceiveSentence(const GPSSentence& sentence) {
  GPSPosition& gps = peers_.gps;
  const std::string type = Platform::ToUpperAscii(sentence.TypeID);
  if (type == "RMC" || type == "GLL") {
    if (!sentence.Valid) {
      // A void fix moves nothing; it only says the fix is gone.
      if (HasFix(gps.Status())) gps.Status(GPSPosition::kConnecting);
      return;
    }
    gps.DateTime(sentence.DateTime);
    gps.latitude(sentence.Latitude);
    gps.longitude(sentence.Longitude);
    if (type == "RMC") {
      gps.Speed(static_cast<float>(sentence.Speed * kKnotsToMph));
      gps.Description(sentence.TalkerDescription);
      // Standing still, a receiver's course is noise: keep the last one.
      if (gps.Speed() > 0) gps.Direction(static_cast<float>(sentence.TrackMadeGood));
      Util::AddGPSSpeed(gps.Speed());
    }
    // A valid fix is at least two-dimensional, even from a receiver that sends no GGA.
    if (gps.Status() == GPSPosition::kInactive || gps.Status() == GPSPosition::kConnecting)
      gps.Status(GPSPosition::kFix2D);
  } else if (type == "GGA") {
    if (!sentence.Valid) {
      gps.Status(GPSPosition::kConnecting);
      return;
    }
    gps.DateTime(sentence.DateTime);
    gps.latitude(sentence.Latitude);
    gps.longitude(sentence.Longitude);
    gps.Altitude(sentence.AntennaAltitude * kMetresToFeet);
    gps.Description(sentence.TalkerDescription);
    gps.Status(fixMode_ == 2 ? GPSPosition::kFix2D : GPSPosition::kFix3D);
  } else if (type == "GSV") {
    gps.SatellitesInView(sentence.SatellitesInView);
    gps.SatellitesLocked(sentence.SatellitesListed);
  } else if (type == "GSA") {
    fixMode_ = sentence.FixMode;
    if (!HasFix(gps.Status())) return;
    if (fixMode_ == 1) gps.Status(GPSPosition::kConnecting);
    if (fixMode_ == 2) gps.Status(GPSPosition::kFix2D);
    if (fixMode_ == 3) gps.Status(GPSPosition::kFix3D);
  }
}

void GPSInput::cmdGPSActivate_Click() {
  try {
    const Command& command = peers_.activateCommand;
    const std::int32_t state = std::abs(command.state() - 1);
    command.setState(state);
    if (state == 1)
      Activate();
    else
      Deactivate();
  } catch (...) {
    ReportCaught(kActivateSource);
    Failed();
  }
}

void GPSInput::Activate() {
  WriteLine("Activating GPS...");
  Util::ClearGPSSpeeds();
  if (!peers_.configuration) Platform::Raise(Platform::ObjectNotSet, kActivateSource, "No configuration");
  const NBRConfig::GPSConfig& config = *peers_.configuration->GPSConfig;
  peers_.port.BaudRate(Platform::ToDouble(config.BaudRate) > 4800 ? NMEAComm::Baud9600 : NMEAComm::Baud4800);
  peers_.port.PortNumber(config.CommPort);
  fixMode_ = 0;
  peers_.gps.Active(true);
  peers_.port.OpenPort();
  g_GPSActive = true;
  WriteLine("Activation complete.");
  WriteLine("");
  SetPositionTrackingInterval("PosTrackDownloadIntervalMobile", "2");
}

void GPSInput::Deactivate() {
  WriteLine("Deactivating GPS...");
  peers_.gps.Active(false);
  peers_.port.ClosePort();
  g_GPSActive = false;
  WriteLine("Deactivation complete.");
  WriteLine("");
  SetPositionTrackingInterval("PosTrackDownloadInterval", "5");
}

void GPSInput::Failed() {
  // Whatever failed, the receiver ends switched off and the command unticked, so that the
  // next click tries again; the record shows the error until then.
  try {
    peers_.port.ClosePort();
  } catch (...) {
  }
  g_GPSActive = false;
  try {
    if (peers_.activateCommand.setState) peers_.activateCommand.setState(0);
    if (peers_.gps.Active()) peers_.gps.Active(false);
  } catch (...) {
    ReportCaught(kActivateSource);
  }
  peers_.gps.Status(GPSPosition::kError);
  WriteLine("GPS device not detected. Please make sure the device is outputting in NMEA mode..");
  peers_.gps.Description("Error accessing device");
}

void GPSInput::SetPositionTrackingInterval(const char* key, const char* defaultMinutes) {
  // The receiver works without the position-tracking product: a failure here is reported
  // and leaves the receiver as it is.
  try {
    const std::int16_t minutes = Platform::ToInteger(peers_.settings.Get(kApp, "StormTracking", key, defaultMinutes));
    const auto map = peers_.maps && peers_.maps->MapCollection() ? peers_.maps->MapCollection()->Item("STPosTrack")
                                                                 : nullptr;
    if (!map)
      Platform::Raise(Platform::ObjectNotSet, kActivateSource, "The map catalog holds no position-tracking product");
    map->DownloadInterval = minutes;
    if (!peers_.queue) return;
    if (const auto entry = peers_.queue->Item("STPosTrack")) entry->DownloadInterval = minutes;
  } catch (...) {
    ReportCaught(kActivateSource);
  }
}

}  // namespace NBRClient
