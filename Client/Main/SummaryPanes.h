#pragma once
// The storm data summary lists and the detail pane as the main window hosts them.
#include "WindowFactories.h"

namespace NBRClient {

// Registers the summary list of each storm product and the detail pane for their panes.
void AddSummaryPanes(WindowFactories& windows);

}  // namespace NBRClient
