#pragma once
// Every datagram between the controller and the engine it started travels sealed: a first
// line with a keyed MAC (HMAC-SHA-256) and a tag, then the protocol text. The key is a secret
// fresh for each engine start, handed to the engine on its standard input; it never travels
// in a datagram, so a program holding the engine's port learns nothing it could use, and
// neither end acts on what it cannot authenticate. The MAC covers the direction, so a
// command reflected back is no reply; the tag of a reply names the command it answers, so a
// late reply of a cancelled download is never taken for the next one's. A "GET" may carry
// beside its tag the most bytes its client takes of that download, which the engine then
// stops at (a storm feed's cap is far below the engine's own limit for map pictures).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NBRDownload {

class Envelope {
 public:
  enum class Direction : char { Command = 'C', Reply = 'R' };

  struct Opened {
    std::uint32_t Tag = 0;
    std::string Text;
    std::int64_t ByteLimit = 0;  // 0: none given
  };

  // A fresh secret from the kernel's random source: 32 hexadecimal digits.
  static std::string NewSecret();
  static bool IsValidSecret(std::string_view secret);

  // "<64 hexadecimal digits of the MAC> <tag>\n<text>", or "... <tag> <byte limit>\n<text>"
  // when `byteLimit` is above 0.
  static std::string Seal(std::string_view secret, std::uint32_t tag, std::string_view text,
                          Direction direction = Direction::Command, std::int64_t byteLimit = 0);
  // The tag and text of a datagram sealed with `secret` in `direction`; nothing for any
  // other datagram.
  static std::optional<Opened> Open(std::string_view secret, std::string_view datagram,
                                    Direction direction = Direction::Command);

  // The largest datagram either end reads or sends.
  static constexpr size_t kMaxDatagram = 65507;
};

}  // namespace NBRDownload
