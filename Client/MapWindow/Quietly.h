#pragma once
// Selection handlers and refreshes of the map window skip a failing step and go on.
namespace NBRClient {

template <typename Step>
void Quietly(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace NBRClient
