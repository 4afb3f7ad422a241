/*
 * Seals a text into a datagram and opens one again, both ends recomputing the same HMAC over
 * direction, header fields and text. Seal writes the MAC in front of those fields; Open splits the
 * first line, parses the numbers strictly and hands out the text only once the MAC agrees. Both
 * rely on one secret from NewSecret, whose 32 characters are the key as they stand, not decoded to
 * 16 bytes. No state is kept between calls, so noticing a repeated tag is left to the caller.
 */
#include "Envelope.h"

#include <nettle/hmac.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "Error.h"

namespace NBRDownload {

namespace {
constexpr size_t kSecretBytes = 16;
constexpr size_t kMacDigits = 64;
constexpr char kHex[] = "0123456789abcdef";

std::string Hex(const unsigned char* bytes, size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

// The MAC of the direction, the tag (and the byte limit behind it) and the text, keyed by the secret.
std::string Mac(std::string_view secret, Envelope::Direction direction, std::string_view tag, std::string_view text) {
  std::string message;
  // The 3 extra bytes are the direction letter, the blank and the line feed.
  message.reserve(tag.size() + text.size() + 3);
  message += static_cast<char>(direction);
  message += ' ';
  message.append(tag);
  message += '\n';
  message.append(text);
  hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, secret.size(), reinterpret_cast<const std::uint8_t*>(secret.data()));
  hmac_sha256_update(&context, message.size(), reinterpret_cast<const std::uint8_t*>(message.data()));
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  hmac_sha256_digest(&context, digest.size(), digest.data());
  return Hex(digest.data(), digest.size());
}

// Compares in time that does not depend on where the texts differ.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}
}  // namespace

std::string Envelope::NewSecret() {
  std::array<unsigned char, kSecretBytes> bytes{};
  size_t filled = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all 16 are filled.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      Platform::Raise(Platform::InvalidArgument, "NBRDownload.Envelope", std::string("No random source: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  return Hex(bytes.data(), bytes.size());
}

bool Envelope::IsValidSecret(std::string_view secret) {
  if (secret.size() != kSecretBytes * 2) return false;
  // Capital digits are refused, since Hex writes small ones and the key is compared as text.
  for (const char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Envelope::Seal(std::string_view secret, std::uint32_t tag, std::string_view text, Direction direction,
                           std::int64_t byteLimit) {
  std::string tagText = std::to_string(tag);
  // A limit of 0 or below is left out, because Open refuses a written 0.
  if (byteLimit > 0) tagText += ' ' + std::to_string(byteLimit);
  std::string out = Mac(secret, direction, tagText, text);
  out.reserve(kMacDigits + tagText.size() + 2 + text.size());
  out += ' ';
  out += tagText;
  out += '\n';
  out.append(text);
  return out;
}

std::optional<Envelope::Opened> Envelope::Open(std::string_view secret, std::string_view datagram, Direction direction) {
  if (!IsValidSecret(secret) || datagram.size() > kMaxDatagram) return std::nullopt;
  const size_t lineEnd = datagram.find('\n');
  // The line feed must stand at index 66 or later: 64 MAC digits, a blank and at least one tag
  // digit. This also keeps the index below within the header.
  if (lineEnd == std::string_view::npos || lineEnd <= kMacDigits + 1) return std::nullopt;
  const std::string_view header = datagram.substr(0, lineEnd);
  if (header[kMacDigits] != ' ') return std::nullopt;
  const std::string_view fields = header.substr(kMacDigits + 1);
  const size_t blank = fields.find(' ');
  const std::string_view digits = fields.substr(0, blank);
  const std::string_view limitDigits = blank == std::string_view::npos ? std::string_view() : fields.substr(blank + 1);
  std::uint32_t tag = 0;
  std::int64_t limit = 0;
  // Only the numbers' own digits, as Seal writes them: no sign, no leading zero.
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
  // "007" parses to 7 but is not "7", so it is refused, as is a tag above 32 bits.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || digits != std::to_string(tag)) return std::nullopt;
  // A blank with nothing behind it fails here too, as no number can be parsed.
  if (blank != std::string_view::npos) {
    const auto [end, error] = std::from_chars(limitDigits.data(), limitDigits.data() + limitDigits.size(), limit);
    if (error != std::errc() || end != limitDigits.data() + limitDigits.size() || limit <= 0 ||
        limitDigits != std::to_string(limit))
      return std::nullopt;
  }
  const std::string_view text = datagram.substr(lineEnd + 1);
  // The MAC is taken over the fields as received, so a changed tag or limit fails like a changed
  // text.
  if (!SameText(header.substr(0, kMacDigits), Mac(secret, direction, fields, text))) return std::nullopt;
  return Opened{tag, std::string(text), limit};
}

}  // namespace NBRDownload
