#pragma once
// The number of the error a call throws, for tests that check which error a bad input gets.
#include <functional>

#include "Error.h"

// The number of the Platform::Error the call threw; 0 when it threw none.
inline int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Platform::Error& e) {
    return e.Number();
  }
  return 0;
}
