/*
 * Passes each libFuzzer input to the shared target and returns 0.
 */
#include "LayerFilterFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NBRClient::Fuzz::LayerAndFilterInput(data, size);
  return 0;
}
