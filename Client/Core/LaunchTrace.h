#pragma once
// The moments of a launch that a user waits for, written for the launch benchmark: when the
// environment names a file in NBR_LAUNCH_TRACE, each Mark appends one line to it, the
// monotonic clock in milliseconds (the clock the benchmark reads when it starts the program),
// a blank and what happened. Without the variable Mark does nothing. Besides the moments the
// benchmark reads, the stages of the start procedure are marked, so that one trace tells where
// a launch's time went.
#include <string>

namespace NBRClient::LaunchTrace {

bool Enabled();
void Mark(const std::string& what);

}  // namespace NBRClient::LaunchTrace
