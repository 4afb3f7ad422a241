#pragma once
// What only tests set in the download component. Defined in its code; declared only here, so
// that no program's code can set it. A test sets it in its own process, or in a child engine
// through the test build of the engine (DLE/tests/support/ElsewhereFromEnvironment.cpp).
#include <string>

namespace NBRDownload {

// Has a connection to `address` (in words, "127.0.0.2") count as one to another machine:
// every site of the tests is on loopback. Empty: none.
void SetElsewhereForTesting(std::string address);

}  // namespace NBRDownload
