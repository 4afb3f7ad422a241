#pragma once
// Every datagram between the controller and the engine it started travels sealed: a first
// line with the controller's secret and a tag, then the protocol text. The engine drops
// what does not carry its secret, so no other local user can command it, and the tag of a
// reply names the command it answers, so a late reply of a cancelled download is never
// taken for the next one's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NBRDownload {

class Envelope {
 public:
  struct Opened {
    std::uint32_t Tag = 0;
    std::string Text;
  };

  // A fresh secret from the kernel's random source: 32 hexadecimal digits.
  static std::string NewSecret();
  static bool IsValidSecret(std::string_view secret);

  static std::string Seal(std::string_view secret, std::uint32_t tag, std::string_view text);
  // The tag and text of a datagram sealed with `secret`; nothing for any other datagram.
  static std::optional<Opened> Open(std::string_view secret, std::string_view datagram);

  // The largest datagram either end reads or sends.
  static constexpr size_t kMaxDatagram = 65507;
};

}  // namespace NBRDownload
