#pragma once
// Reads the stconfig element of the settings file into the sections an STConfig holds.
// Each kind of drawing style takes back only the fields it uses, in its own order; the
// rest keep what the style held. Filter lists and colour scales are appended to.
#include <functional>
#include <string>
#include <string_view>

#include <Xml.h>

#include "STConfig.h"

namespace NBRConfig {

// `resolvePath` replaces the program-folder placeholder in a stored sound path.
void ReadSTConfig(const Platform::XmlNode& element, STConfig& config,
                  const std::function<std::string(std::string_view)>& resolvePath);

}  // namespace NBRConfig
