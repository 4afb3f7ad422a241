/*
 * Feeds the bytes to a fresh reader, so nothing carries over between inputs, and aborts on an
 * impossible fix. The range tests are negated so that a NaN latitude or longitude fails too.
 */
#include "SentenceFuzzTarget.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "Error.h"
#include "GPSSentence.h"
#include "NmeaReader.h"

namespace NBRClient::Fuzz {

void SentenceInput(const std::uint8_t* data, std::size_t size) {
  NBRGPS::NmeaReader reader;
  const auto result = reader.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const NBRGPS::NmeaSentence& sentence : result.sentences) {
    GPSSentence decoded;
    try {
      decoded = GPSSentence::Decode(sentence);
    } catch (const Platform::Error&) {
      // Refusing a malformed sentence is a normal outcome; another exception type would escape.
      continue;
    }
    // A fix that decodes is a position on the earth.
    if (decoded.Valid && (!(std::abs(decoded.Latitude) <= 90) || !(std::abs(decoded.Longitude) <= 180) ||
                          !std::isfinite(decoded.Speed) || decoded.Speed < 0 || !std::isfinite(decoded.AntennaAltitude)))
      std::abort();
  }
}

}  // namespace NBRClient::Fuzz
