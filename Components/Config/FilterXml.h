#pragma once
// The filter element, the same in the storm-cell and the observation sections.
#include "Filter.h"
#include "XmlLines.h"

namespace NBRConfig {

// Appends the filter element with its tags at `indent`, its children four spaces deeper and
// list items eight. Error 91 when the filter or one of its lists is not set.
void AppendFilterXml(XmlLines& x, int indent, const std::shared_ptr<Filter>& filter);

}  // namespace NBRConfig
