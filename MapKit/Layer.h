#pragma once
// What every layer of the viewer has: a name, a switch, drawing parameters, an extent and a
// place in the viewer's paint order.
#include <cstdint>
#include <memory>
#include <string>

#include "DrawParams.h"
#include "Extent.h"

namespace MapKit {

class LayerList;

// A number never handed out before in this process: it tells apart the lives of objects that
// one address may hold in turn, and the states of one object.
std::uint64_t NextSerial();

class Layer {
 public:
  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual ~Layer() = default;

  // This layer's life among every layer of the process (a drawing copy has its own).
  std::uint64_t Serial() const { return serial_; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  const std::string& Path() const { return path_; }
  virtual void SetPath(const std::string& path) { path_ = path; }
  // Kept for callers that set it; every paint draws the whole view.
  bool IncrementalPaint() const { return incrementalPaint_; }
  void SetIncrementalPaint(bool on) { incrementalPaint_ = on; }

  DrawParams& Params() { return params_; }
  const DrawParams& Params() const { return params_; }

  virtual MapKit::Extent Extent() const = 0;

  // Place in the paint order counted from the top: 0 is painted last. Setting it moves the
  // layer there; a negative value moves it to the top. -1 when the layer is in no viewer.
  int ZOrder() const;
  void SetZOrder(int zorder);

  // Shown at this zoom: switched on and within its zoom limits.
  bool IsVisibleAt(double zoom) const;

  // A copy that draws as this layer does within the reach (map units) and shares nothing that
  // either side changes, for drawing on another thread. It belongs to no viewer.
  virtual std::shared_ptr<Layer> DrawingCopy(const MapKit::Extent& reach) const = 0;

 protected:
  // Name, switch and drawing parameters, for DrawingCopy.
  void CopyLayerState(const Layer& from) {
    name_ = from.name_;
    active_ = from.active_;
    params_ = from.params_;
  }

 private:
  friend class LayerList;
  const std::uint64_t serial_ = NextSerial();
  std::string name_;
  std::string path_;
  bool active_ = true;
  bool incrementalPaint_ = true;
  DrawParams params_;
  LayerList* owner_ = nullptr;
};

}  // namespace MapKit
