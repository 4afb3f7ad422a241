/*
 * Passes each input libFuzzer generates to the shared NMEA target.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NBRGPS::Fuzz::NmeaInput(data, size);
  return 0;
}
