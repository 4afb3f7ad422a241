#pragma once
// The ordered list of perimeters. It holds the objects themselves: a change through any
// holder shows through the list, and one perimeter may stand in it more than once.
#include "Collection.h"
#include "Perimeter.h"

namespace NBRSAP {

class PerimeterCollection : public Platform::Collection<Perimeter> {};

}  // namespace NBRSAP
