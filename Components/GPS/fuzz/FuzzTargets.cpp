/*
 * Pushes arbitrary bytes through the receiver decoders and aborts as soon as a size limit or a
 * frame or sentence invariant is broken. Each entry point first feeds the bare reader and checks
 * it piece by piece, then replays the same pieces through a new GPSController on an in-memory
 * port. There a Platform::Error counts as a normal outcome, while an exception of another type
 * escapes and ends the run.
 */
#include "FuzzTargets.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "BinaryFrameReader.h"
#include "Error.h"
#include "GPSController.h"
#include "NmeaReader.h"

namespace NBRGPS::Fuzz {

namespace {

// Hands the controller each piece as one receive event.
class PieceSerialPort final : public SerialPort {
 public:
  void SetSettings(const std::string&) override {}
  std::string Settings() const override { return {}; }
  void SetCommPort(std::int16_t) override {}
  std::int16_t CommPort() const override { return 1; }
  void SetPortOpen(bool) override {}
  bool PortOpen() const override { return true; }
  // Hands over the piece and leaves pending_ empty, so a second read in the same event gets
  // nothing.
  std::string Input() override { return std::exchange(pending_, {}); }
  void Output(std::string_view) override {}
  void Receive(std::string piece) {
    pending_ = std::move(piece);
    OnComm.Raise();
  }

 private:
  std::string pending_;
};

// Not an assert, so the checks also hold in builds that define NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Splits the input into pieces whose sizes come from the input itself.
template <typename Handler>
void ForEachPiece(const std::uint8_t* data, std::size_t size, Handler&& handler) {
  std::size_t at = 0;
  while (at < size) {
    // The first byte of a piece sets its length, from 1 to 97: '$' is 36 and gives 37 bytes. The
    // added 1 keeps the loop moving when the remainder is 0.
    const std::size_t length = 1 + data[at] % 97;
    const std::size_t end = at + length < size ? at + length : size;
    handler(reinterpret_cast<const char*>(data + at), end - at);
    at = end;
  }
}

void Run(DeviceProtocol protocol, const std::uint8_t* data, std::size_t size) {
  GPSController gps;
  auto port = std::make_shared<PieceSerialPort>();
  gps.SetObject(port);
  gps.SetProtocol(protocol);
  gps.ActivateGPS("4800,N,8,1", 1);
  ForEachPiece(data, size, [&](const char* piece, std::size_t length) {
    try {
      port->Receive(std::string(piece, length));
    } catch (const Platform::Error&) {
      // Reported errors are fine; crashes and other exceptions are not.
    }
  });
}

}  // namespace

void NmeaInput(const std::uint8_t* data, std::size_t size) {
  NmeaReader reader;
  ForEachPiece(data, size, [&](const char* piece, std::size_t length) {
    const NmeaReadResult result = reader.Feed(std::string_view(piece, length));
    Check(reader.Pending() <= NmeaReader::kMaxSentence);
    for (const NmeaSentence& s : result.sentences) {
      Check(!s.text.empty() && s.text[0] == '$' && !s.fields.empty());
      Check(s.text.size() <= NmeaReader::kMaxSentence);
    }
  });
  Run(NMEA, data, size);
  Run(Tripmate, data, size);
}

void BinaryInput(const std::uint8_t* data, std::size_t size) {
  BinaryFrameReader reader(
      [](std::span<const std::uint8_t> frame) {
        Check(frame.size() >= BinaryFrameReader::kHeaderSize && frame.size() <= BinaryFrameReader::kMaxFrame);
        Check(frame[0] == 0xFF && frame[1] == 0x81);
      },
      [](FrameErrorKind) {});
  ForEachPiece(data, size, [&](const char* piece, std::size_t length) {
    reader.Feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(piece), length));
    // A complete frame has been handed over by now, so the position stays below the maximum.
    Check(reader.FramePosition() < BinaryFrameReader::kMaxFrame);
  });
  Run(Earthmate, data, size);
}

}  // namespace NBRGPS::Fuzz
