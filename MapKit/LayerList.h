#pragma once
// The viewer's layers in paint order, bottom first. Names are unique without regard to case.
#include <memory>
#include <string>
#include <vector>

#include "Extent.h"
#include "Layer.h"

namespace MapKit {

class VectorLayer;

class LayerList {
 public:
  LayerList() = default;
  LayerList(const LayerList&) = delete;
  LayerList& operator=(const LayerList&) = delete;
  ~LayerList();

  // None when missing.
  std::shared_ptr<Layer> Get(const std::string& name) const;
  std::shared_ptr<VectorLayer> GetVector(const std::string& name) const;
  // Adds on top; a name already present is refused.
  void Add(const std::shared_ptr<Layer>& layer);
  // Removes the layer of that name; nothing when missing.
  void Delete(const std::string& name);
  void Clear();

  int Count() const { return static_cast<int>(layers_.size()); }
  // Bottom first: item 0 is the layer painted first.
  std::shared_ptr<Layer> Items(int index) const;
  const std::vector<std::shared_ptr<Layer>>& All() const { return layers_; }

  int ZOrderOf(const Layer& layer) const;
  void SetZOrder(Layer& layer, int zorder);
  // Puts the layer directly above `below`, wherever either lies now; nothing when either is
  // not in the list or they are the same layer.
  void PlaceAbove(Layer& layer, const Layer& below);

  // Union of the extents of all layers that have one.
  MapKit::Extent Extent() const;

 private:
  int IndexOf(const Layer& layer) const;
  std::vector<std::shared_ptr<Layer>> layers_;
};

}  // namespace MapKit
