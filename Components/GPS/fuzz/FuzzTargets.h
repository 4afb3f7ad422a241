#pragma once
// The fuzz entry points, shared by the libFuzzer programs and the corpus replay test.
#include <cstddef>
#include <cstdint>

namespace NBRGPS::Fuzz {

// Feeds the input, split into pieces by its own bytes, to the NMEA reader and to a
// controller decoding NMEA, and checks the reader's bounds.
void NmeaInput(const std::uint8_t* data, std::size_t size);
// The same for the binary frame reader and a controller decoding the binary message.
void BinaryInput(const std::uint8_t* data, std::size_t size);

}  // namespace NBRGPS::Fuzz
