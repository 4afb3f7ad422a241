#pragma once
// What only tests set in the download engine. Defined in the engine's code; declared only
// here, so that no program's code can set it. A test sets it in a child engine through the
// test build of the engine (ElsewhereFromEnvironment.cpp).
#include <string>

namespace NBRDLE {

// Has a connection to `address` (in words, "127.0.0.2") count as one to another machine:
// every site of the tests is on loopback. Empty: none.
void SetElsewhereForTesting(std::string address);

}  // namespace NBRDLE
