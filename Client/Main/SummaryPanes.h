#pragma once
// The storm data summary lists as the main window hosts them.
#include "WindowFactories.h"

namespace NBRClient {

// Registers the summary list of each storm product for its pane.
void AddSummaryPanes(WindowFactories& windows);

}  // namespace NBRClient
