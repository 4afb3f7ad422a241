// The page groups of the configuration dialog, in the order of loading and saving. The
// storm-tracking groups follow the storm-tracking page, which starts their stage.
#include "ConfigPage.h"

namespace NBRClient {

const std::vector<ConfigPageFactory>& ConfigPageFactories() {
  static const std::vector<ConfigPageFactory> factories = {
      MakeApplicationPage,
      MakeConnectionPage,
      MakeGPSPage,
      MakeStormTrackingPage,
      MakeWarningPages,
      MakeWatchPages,
      MakeStormAttributesPages,
      MakeDiscussionPages,
      MakeOutlookPages,
      MakeObservationPages,
      MakePerimeterPage,
  };
  return factories;
}

}  // namespace NBRClient
