#pragma once
// The error a call throws, for tests that check which error a bad input gets.
#include <functional>

#include "Error.h"

// The error the action threw; number 0 when it threw none.
inline Platform::Error ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Platform::Error& e) {
    return e;
  }
  return Platform::Error(0, "", "no error");
}

// The number of the error the action threw; 0 when it threw none.
inline int NumberOf(const std::function<void()>& action) { return ErrorOf(action).Number(); }
