#include "GPSController.h"

#include <exception>

#include "Convert.h"
#include "Error.h"
#include "Text.h"

namespace NBRGPS {

namespace {

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 1;
constexpr int kVersionRevision = 0;

constexpr const char* kSource = "NBRGPS.GPSController";
constexpr const char* kTripmateWord = "ASTRAL";
constexpr const char* kEarthmateWord = "EARTHA";
constexpr double kKnotsToMph = 1.151;
constexpr double kMetresToFeet = 3.2808;
constexpr double kPi = 3.14159265359;
// Fix qualities of a GGA sentence that stand for a real position: 7 (manual input) and
// 8 (simulator, the demo mode of handheld receivers) do not.
constexpr double kLastRealFixQuality = 6;

[[noreturn]] void RaiseNotSet() {
  Platform::Raise(Platform::ObjectNotSet, kSource, "Object variable or With block variable not set");
}

// "hhmmss" with an optional fraction, as a time of day on the zero date.
Platform::Date TimeOfDay(const std::string& field) {
  if (field.size() < 6) Platform::Raise(Platform::TypeMismatch, kSource, "Type mismatch");
  for (std::size_t i = 0; i < 6; ++i)
    if (field[i] < '0' || field[i] > '9') Platform::Raise(Platform::TypeMismatch, kSource, "Type mismatch");
  return Platform::ToDate(field.substr(0, 2) + ":" + field.substr(2, 2) + ":" + field.substr(4, 2));
}

bool IsValidStatus(const std::string& field) { return !field.empty() && (field[0] == 'A' || field[0] == 'a'); }

// The caught error again with the same number, a new source and a fixed text in front.
[[noreturn]] void RaiseWrapped(const std::string& source, const std::string& lead) {
  const Platform::Error e = Platform::AsError(std::current_exception(), source);
  throw Platform::Error(e.Number(), source, lead + "[" + std::to_string(e.Number()) + "]: " + e.Description());
}

}  // namespace

GPSController::GPSController()
    : record_(std::make_shared<NBRGPS::Position>()),
      frames_([this](std::span<const std::uint8_t> frame) {
                try {
                  ProcessMessage(frame);
                } catch (...) {
                  if (!receiveError_) receiveError_ = Platform::AsError(std::current_exception(), kSource);
                }
              },
              [this](FrameErrorKind kind) {
                // Dropped frames are expected (false sync words, line noise); only a header
                // sum out of range is reported, as an overflow.
                if (kind == FrameErrorKind::HeaderOverflow && !receiveError_)
                  receiveError_ = Platform::Error(Platform::Overflow, kSource, "Overflow");
              }) {}

GPSController::~GPSController() = default;

std::string GPSController::Version() const {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

void GPSController::SetObject(std::shared_ptr<SerialPort> port) {
  portConnection_.Reset();
  port_ = std::move(port);
  if (port_) portConnection_ = Platform::ScopedConnection(port_->OnComm, port_->OnComm.Connect([this] { OnReceive(); }));
}

void GPSController::SetPosition(std::shared_ptr<NBRGPS::Position> record) {
  if (!record) RaiseNotSet();
  record_ = std::move(record);
}

void GPSController::ActivateGPS(const std::string& Settings, std::int16_t CommPort) {
  try {
    if (!port_) RaiseNotSet();
    // Leftovers of an earlier connection must not meet the new input.
    ClearInput();
    port_->SetSettings(Settings);
    port_->SetCommPort(CommPort);
    port_->SetPortOpen(true);
    record_->SetStatus(Connecting);
    OnActivate.Raise();
  } catch (...) {
    RaiseWrapped("NBRGPS.ActivateGPS", "Error Activating GPS ");
  }
}

void GPSController::DeactivateGPS() {
  if (!port_) RaiseNotSet();
  port_->SetPortOpen(false);
  record_->SetStatus(Disconnected);
  handshake_ = false;
  sentence_.clear();
  record_ = std::make_shared<NBRGPS::Position>();
  OnDeactivate.Raise();
}

void GPSController::ClearInput() {
  nmea_.Clear();
  handshakeText_.clear();
  frames_.Clear();
}

void GPSController::OnReceive() {
  // Whatever one routine fails on, a record that holds data is still announced.
  std::exception_ptr failure;
  try {
    switch (protocol_) {
      case NMEA: ParseNMEA(); break;
      case Earthmate: ParseEarthmate(); break;
      case Tripmate: ParseTripmate(); break;
      default: break;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (record_->IsUpdated()) OnUpdated.Raise();
  if (failure) std::rethrow_exception(failure);
}

void GPSController::ParseNMEA() {
  std::string input;
  try {
    if (!port_) return;
    input = port_->Input();
  } catch (const std::exception&) {
    return;
  }
  // Garbled input is skipped by the reader; a host that wants to see it frames its own.
  const NmeaReadResult result = nmea_.Feed(input);
  for (const NmeaSentence& sentence : result.sentences) {
    sentence_ = sentence.text + "\r";
    try {
      DecodeSentence(sentence);
    } catch (const std::exception&) {
      // A field that does not read ends this sentence; the values written so far stay.
    }
  }
}

void GPSController::DecodeSentence(const NmeaSentence& sentence) {
  NBRGPS::Position& record = *record_;
  if (record.Status() == Connecting) record.SetStatus(Connected);

  const auto field = [&](std::size_t i) -> const std::string& {
    if (i >= sentence.fields.size()) Platform::Raise(Platform::SubscriptOutOfRange, kSource, "Subscript out of range");
    return sentence.fields[i];
  };
  const std::string_view type = sentence.Type();
  if (type == "GLL") {
    if (!IsValidStatus(field(6))) return;
    record.SetLatitude(Degree2Radian(field(1), field(2)));
    record.SetLongitude(Degree2Radian(field(3), field(4)));
    record.SetDateTime(TimeOfDay(field(5)));
    record.SetStatus(Locked);
  } else if (type == "GGA") {
    const double quality = Platform::ToDouble(field(6));
    if (quality > 0 && quality <= kLastRealFixQuality) {
      record.SetLatitude(Degree2Radian(field(2), field(3)));
      record.SetLongitude(Degree2Radian(field(4), field(5)));
      record.SetAltitude(ConvertAltitude(field(9), field(10)));
    }
    record.SetSatellitesLocked(Platform::ToInteger(field(7)));
  } else if (type == "GSA") {
    record.SetAccuracy(Platform::ToSingle(field(15)));
  } else if (type == "GSV") {
    record.SetSatellitesInView(Platform::ToInteger(field(3)));
  } else if (type == "RMC") {
    if (!IsValidStatus(field(2))) return;
    record.SetLatitude(Degree2Radian(field(3), field(4)));
    record.SetLongitude(Degree2Radian(field(5), field(6)));
    // A receiver standing still may leave course and speed empty: the fix still counts.
    if (!field(8).empty())
      record.SetDirection(static_cast<float>(Platform::RoundHalfEven(Platform::ToDouble(field(8)))));
    if (!field(7).empty())
      record.SetSpeed(static_cast<float>(Platform::RoundHalfEven(Platform::ToDouble(field(7)) * kKnotsToMph, 1)));
    record.SetDateTime(TimeOfDay(field(1)));
    record.SetStatus(Locked);
  }
}

void GPSController::ParseTripmate() {
  if (handshake_) {
    ParseNMEA();
    return;
  }
  if (!port_) RaiseNotSet();
  handshakeText_ += port_->Input();
  if (handshakeText_.find(kTripmateWord) != std::string::npos) {
    port_->Output(kTripmateWord);
    handshake_ = true;
    handshakeText_.clear();
    return;
  }
  // Keep only what could be the start of the word.
  const std::size_t keep = std::string_view(kTripmateWord).size() - 1;
  if (handshakeText_.size() > keep) handshakeText_.erase(0, handshakeText_.size() - keep);
}

void GPSController::ParseEarthmate() {
  try {
    if (!port_) RaiseNotSet();
    receiveError_.reset();
    sentence_ = port_->Input();
    frames_.Feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(sentence_.data()), sentence_.size()));
    if (!handshake_) {
      port_->Output(kEarthmateWord);
      handshake_ = true;
    }
    if (receiveError_) {
      const Platform::Error error = *receiveError_;
      receiveError_.reset();
      throw error;
    }
  } catch (...) {
    receiveError_.reset();
    RaiseWrapped("NBRGPS.ParseEarthmate", "Error Parsing ");
  }
}

void GPSController::ProcessMessage(std::span<const std::uint8_t> frame) {
  // The frame reader has tested the header; only the position message is decoded.
  if (frame.size() < MSG_1000::kSize || ReadInt16LE(frame.data() + 2) != MSG_1000::kMessageID) return;
  ParseMessage1000(frame.first<MSG_1000::kSize>());
}

void GPSController::ParseMessage1000(std::span<const std::uint8_t, MSG_1000::kSize> frame) {
  message_ = MSG_1000::Decode(frame);
  const MSG_1000& m = message_;
  NBRGPS::Position& record = *record_;
  record.SetSpeed(static_cast<float>(m.Speed * 1e-2 * 3600 / 1609.344));
  record.SetDirection(static_cast<float>(m.Course * 1e-3 * 180 / kPi));
  record.SetDateTime(Platform::ToDate(std::to_string(m.UTCMonth) + "/" + std::to_string(m.UTCDay) + "/" +
                                      std::to_string(m.UTCYear) + " " + std::to_string(m.UTCHours) + ":" +
                                      std::to_string(m.UTCMinutes) + ":" + std::to_string(m.UTCSeconds)));
  record.SetLatitude(m.Latitude * 1e-8 * 180 / kPi);
  record.SetLongitude(m.Longitude * 1e-8 * 180 / kPi);
  record.SetSatellitesLocked(m.SolMeasure);
  record.SetStatus(m.SolValid == 0 ? Connected : Connecting);
}

double GPSController::ConvertAltitude(const std::string& num, const std::string& unit) {
  const double value = Platform::ToDouble(num);
  return Platform::ToLowerAscii(unit) == "m" ? value * kMetresToFeet : value;
}

double GPSController::Degree2Radian(const std::string& d, const std::string& s) {
  if (!Platform::IsNumeric(d)) return 0;
  const std::size_t point = d.find('.');
  if (point == std::string::npos || point < 3)
    Platform::Raise(Platform::InvalidArgument, kSource, "Invalid procedure call or argument");
  const double degrees = Platform::ToSingle(d.substr(0, point - 2));
  const double minutes = Platform::ToDouble(d.substr(point - 2)) / 60;
  const double value = degrees + minutes;
  const std::string hemisphere = Platform::ToLowerAscii(s);
  return hemisphere == "w" || hemisphere == "s" ? -value : value;
}

}  // namespace NBRGPS
