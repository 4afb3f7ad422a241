#pragma once
// The user's custom layers in order. Positions and keys that are not there are errors
// (9 and 5), a key filed twice is error 457 and adds nothing.
#include "Collection.h"
#include "Layer.h"

namespace NBRMap {

using LayerCollection = Platform::Collection<Layer>;

}  // namespace NBRMap
