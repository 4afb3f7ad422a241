// Linked only into the test build of the engine (NBRDLEForTests): the address a test names in
// NBR_TEST_ELSEWHERE counts as another machine's in the engine it starts.
#include <cstdlib>

#include "EngineSeams.h"

namespace {
const bool kElsewhereSet = [] {
  if (const char* address = std::getenv("NBR_TEST_ELSEWHERE")) NBRDownload::SetElsewhereForTesting(address);
  return true;
}();
}  // namespace
