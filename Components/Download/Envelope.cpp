#include "Envelope.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "Error.h"

namespace NBRDownload {

namespace {
constexpr size_t kSecretBytes = 16;

// Compares in time that does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}
}  // namespace

std::string Envelope::NewSecret() {
  std::array<unsigned char, kSecretBytes> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      Platform::Raise(Platform::InvalidArgument, "NBRDownload.Envelope", std::string("No random source: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (const unsigned char b : bytes) {
    secret += kHex[b >> 4];
    secret += kHex[b & 0x0F];
  }
  return secret;
}

bool Envelope::IsValidSecret(std::string_view secret) {
  if (secret.size() != kSecretBytes * 2) return false;
  for (const char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Envelope::Seal(std::string_view secret, std::uint32_t tag, std::string_view text) {
  std::string out;
  out.reserve(secret.size() + 12 + text.size());
  out.append(secret);
  out += ' ';
  out += std::to_string(tag);
  out += '\n';
  out.append(text);
  return out;
}

std::optional<Envelope::Opened> Envelope::Open(std::string_view secret, std::string_view datagram) {
  if (!IsValidSecret(secret) || datagram.size() > kMaxDatagram) return std::nullopt;
  const size_t lineEnd = datagram.find('\n');
  if (lineEnd == std::string_view::npos || lineEnd <= secret.size() + 1) return std::nullopt;
  const std::string_view header = datagram.substr(0, lineEnd);
  if (header[secret.size()] != ' ' || !SameSecret(header.substr(0, secret.size()), secret)) return std::nullopt;
  const std::string_view digits = header.substr(secret.size() + 1);
  std::uint32_t tag = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return Opened{tag, std::string(datagram.substr(lineEnd + 1))};
}

}  // namespace NBRDownload
