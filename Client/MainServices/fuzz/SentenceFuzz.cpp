/*
 * Hands each libFuzzer input unchanged to the shared sentence check.
 */
#include "SentenceFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NBRClient::Fuzz::SentenceInput(data, size);
  return 0;
}
