// libFuzzer target for the datagram readers of both ends: the sealed envelope, the engine's
// reading of commands (fields, "GET", the log masking) and the controller's reading of
// replies, plus the URL coding round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Envelope.h"
#include "Error.h"
#include "Protocol.h"
#include "Utils.h"

using namespace NBRDownload;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::string secret = "0123456789abcdef0123456789abcdef";
  // As it came off the wire, and as the text of a datagram sealed with the key, either way.
  for (const auto direction : {Envelope::Direction::Command, Envelope::Direction::Reply}) {
    for (const std::string& datagram : {std::string(input), Envelope::Seal(secret, 7, input, direction)}) {
      const auto opened = Envelope::Open(secret, datagram, direction);
      // Only the sealed copy opens, and it gives the text back whole.
      if (opened && opened->Text != input) __builtin_trap();
    }
  }
  {
    const std::string text(input);
    (void)Protocol::SplitFields(text);
    (void)Protocol::Redacted(text);
    (void)Protocol::MaskAddresses(text);
    try {
      (void)Protocol::ReadGet(text);
    } catch (const Platform::Error&) {
      // Refused input is answered with "ERROR"; anything else escaping is a fault.
    }
    (void)Protocol::ReadReply(text);
  }
  if (Utils::URLDecode(Utils::URLEncode(input)) != input) __builtin_trap();
  (void)Utils::URLDecode(input);
  return 0;
}
