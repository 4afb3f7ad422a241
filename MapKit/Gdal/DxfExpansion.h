#pragma once
// A DXF drawing's blocks may insert one another, and the reader copies every inserted block
// into the feature that inserts it: a few KB whose blocks each insert the next one twice
// expand to hundreds of millions of lines before a single feature comes back. So a drawing
// is first read with its inserts left as references, and what it would expand to (features
// and vertices, every copy of every inserted block, rows and columns of an insert included)
// is counted from that before it is read in full.
#include <string>

#include "LayerLimits.h"

namespace MapKit {

// Throws Error(TooLarge) when the drawing at path, or any of its blocks, expands to more than
// the limits allow; Error(BadFormat) when it cannot be read at all.
void CheckDxfExpansion(const std::string& path, const LayerLimits& limits);

}  // namespace MapKit
