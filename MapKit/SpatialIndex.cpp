/*
 * Sorts entries into square grid cells by their boxes, so that a search looks only at the cells
 * its area covers. Build sizes the cells and places the entries, while Insert appends until enough
 * wait for a rebuild. Query gathers candidates from the cells, the large boxes and the waiting
 * tail, and tests each against its own box.
 */
#include "SpatialIndex.h"

#include <cmath>

namespace MapKit {

namespace {
constexpr std::int64_t kLargeCells = 64;  // boxes covering more cells are kept apart
}

void SpatialIndex::Clear() {
  entries_.clear();
  cell_ = 0;
  cells_.clear();
  large_.clear();
  placed_ = 0;
}

void SpatialIndex::Build(std::vector<Entry> entries) {
  Clear();
  entries_ = std::move(entries);
  MapKit::Extent all;
  for (const auto& e : entries_) all.Include(e.box);
  double span = std::max(all.Width(), all.Height());
  // 100 entries over a span of 1000 give cells 200 wide: 5 by 5, about four entries to a cell.
  cell_ = span > 0 ? 2 * span / std::sqrt(static_cast<double>(entries_.size())) : 1.0;
  if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = 1.0;
  for (std::size_t i = 0; i < entries_.size(); ++i) Place(i);
  placed_ = entries_.size();
}

void SpatialIndex::Place(std::size_t i) {
  const auto& box = entries_[i].box;
  if (box.IsEmpty()) return;
  auto x0 = static_cast<std::int64_t>(std::floor(box.XMin / cell_));
  auto x1 = static_cast<std::int64_t>(std::floor(box.XMax / cell_));
  auto y0 = static_cast<std::int64_t>(std::floor(box.YMin / cell_));
  auto y1 = static_cast<std::int64_t>(std::floor(box.YMax / cell_));
  // A box over 8 by 8 cells is still filed in all 64; one over 9 by 8 goes to the large list.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLargeCells) {
    large_.push_back(i);
    return;
  }
  for (auto cx = x0; cx <= x1; ++cx)
    for (auto cy = y0; cy <= y1; ++cy) cells_[CellKey(cx, cy)].push_back(i);
}

void SpatialIndex::Insert(const Entry& entry) {
  entries_.push_back(entry);
  // The 33rd entry builds the first grid; from then on the count must more than double before the
  // next rebuild.
  if (entries_.size() - placed_ > std::max<std::size_t>(32, placed_)) Build(std::move(entries_));
}

void SpatialIndex::Query(const MapKit::Extent& area, const std::function<void(int)>& visit) const {
  if (area.IsEmpty()) return;
  if (seen_.size() < entries_.size()) seen_.resize(entries_.size(), 0);
  // An entry filed in several cells is offered repeatedly, and its stamp lets it through once per
  // query. When the counter wraps to 0, old stamps could match again, so they are wiped.
  if (++query_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    query_ = 1;
  }
  auto offer = [&](std::size_t i) {
    if (seen_[i] == query_) return;
    seen_[i] = query_;
    if (entries_[i].box.Intersects(area)) visit(entries_[i].key);
  };
  if (cell_ > 0 && placed_ > 0) {
    auto x0 = static_cast<std::int64_t>(std::floor(area.XMin / cell_));
    auto x1 = static_cast<std::int64_t>(std::floor(area.XMax / cell_));
    auto y0 = static_cast<std::int64_t>(std::floor(area.YMin / cell_));
    auto y1 = static_cast<std::int64_t>(std::floor(area.YMax / cell_));
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<std::int64_t>(cells_.size())) {
      for (std::size_t i = 0; i < placed_; ++i) offer(i);
    } else {
      for (auto cx = x0; cx <= x1; ++cx)
        for (auto cy = y0; cy <= y1; ++cy) {
          auto it = cells_.find(CellKey(cx, cy));
          if (it == cells_.end()) continue;
          for (auto i : it->second) offer(i);
        }
      for (auto i : large_) offer(i);
    }
  }
  for (std::size_t i = placed_; i < entries_.size(); ++i) offer(i);
}

}  // namespace MapKit
