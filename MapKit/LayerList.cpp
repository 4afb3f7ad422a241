/*
 * Holds the layers in one vector, bottom first, and keeps each held layer's owner_ pointing back
 * here, which is how a layer finds its own place. Z-orders count from the other end, so they are
 * converted to and from vector positions.
 */
#include "LayerList.h"

#include <algorithm>

#include "Error.h"
#include "Names.h"
#include "VectorLayer.h"

namespace MapKit {


// Layers are shared and may outlive the list, so their owner_ must not be left pointing at it.
LayerList::~LayerList() { Clear(); }

std::shared_ptr<Layer> LayerList::Get(const std::string& name) const {
  for (const auto& layer : layers_)
    if (SameName(layer->Name(), name)) return layer;
  return nullptr;
}

std::shared_ptr<VectorLayer> LayerList::GetVector(const std::string& name) const {
  return std::dynamic_pointer_cast<VectorLayer>(Get(name));
}

void LayerList::Add(const std::shared_ptr<Layer>& layer) {
  if (!layer) throw Error(InvalidArgument, "No layer to add.");
  // A layer belongs to one list at a time; adding it again to the same list is refused here too.
  if (layer->owner_) throw Error(AlreadyExists, "Layer \"" + layer->Name() + "\" is already in a viewer.");
  if (Get(layer->Name())) throw Error(AlreadyExists, "Layer \"" + layer->Name() + "\" already exists.");
  layer->owner_ = this;
  layers_.push_back(layer);
}

void LayerList::Delete(const std::string& name) {
  auto it = std::find_if(layers_.begin(), layers_.end(),
                         [&](const auto& l) { return SameName(l->Name(), name); });
  if (it == layers_.end()) return;
  (*it)->owner_ = nullptr;
  layers_.erase(it);
}

void LayerList::Clear() {
  for (auto& layer : layers_) layer->owner_ = nullptr;
  layers_.clear();
}

std::shared_ptr<Layer> LayerList::Items(int index) const {
  if (index < 0 || index >= Count()) throw Error(InvalidArgument, "Layer index out of range.");
  return layers_[static_cast<std::size_t>(index)];
}

int LayerList::IndexOf(const Layer& layer) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].get() == &layer) return static_cast<int>(i);
  return -1;
}

int LayerList::ZOrderOf(const Layer& layer) const {
  int i = IndexOf(layer);
  return i < 0 ? -1 : Count() - 1 - i;
}

void LayerList::SetZOrder(Layer& layer, int zorder) {
  int from = IndexOf(layer);
  if (from < 0) return;
  // Keeps the layer alive while the vector does not hold it.
  auto held = layers_[static_cast<std::size_t>(from)];
  layers_.erase(layers_.begin() + from);
  int n = Count();  // without the layer
  // Clamping puts too large a value at the bottom. Of four layers, n is 3 here, so z-order 1 gives
  // position 2, which ZOrderOf reads back as 4 - 1 - 2 = 1.
  int to = zorder < 0 ? n : std::max(0, n - std::min(zorder, n));
  layers_.insert(layers_.begin() + to, held);
}

void LayerList::PlaceAbove(Layer& layer, const Layer& below) {
  const int from = IndexOf(layer);
  if (from < 0 || IndexOf(below) < 0 || &layer == &below) return;
  auto held = layers_[static_cast<std::size_t>(from)];
  layers_.erase(layers_.begin() + from);
  // Looked up after the erase, which may have shifted it: in A, B, C, moving A above C finds C at
  // 1 and inserts at 2.
  layers_.insert(layers_.begin() + IndexOf(below) + 1, held);
}

MapKit::Extent LayerList::Extent() const {
  MapKit::Extent all;
  for (const auto& layer : layers_) all.Include(layer->Extent());
  return all;
}

}  // namespace MapKit
