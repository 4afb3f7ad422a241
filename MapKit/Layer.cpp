/*
 * Gives out serial numbers and answers for a layer's place through its owning list, and for its
 * visibility from its own switch and limits.
 */
#include "Layer.h"

#include <atomic>

#include "LayerList.h"

namespace MapKit {

std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int Layer::ZOrder() const { return owner_ ? owner_->ZOrderOf(*this) : -1; }

void Layer::SetZOrder(int zorder) {
  if (owner_) owner_->SetZOrder(*this, zorder);
}

bool Layer::IsVisibleAt(double zoom) const {
  if (!active_) return false;
  // Zero or less means no limit; a zoom equal to a limit still shows.
  if (params_.MinZoom > 0 && zoom < params_.MinZoom) return false;
  if (params_.MaxZoom > 0 && zoom > params_.MaxZoom) return false;
  return true;
}

}  // namespace MapKit
