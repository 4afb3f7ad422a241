#pragma once
// Whole frames of the view drawn on a worker thread, so that the window thread does not wait
// for them. The window thread copies what the view shows (DrawingCopy of each shown layer) and
// goes on; the worker draws the copy into a QImage with a renderer made for that drawing
// alone (fonts, laid-out texts and symbol sprites made and dropped on the worker's thread,
// since font engines belong to the thread that made them). The real layers
// keep changing meanwhile (feeds refresh them on the window thread): the frame carries the key
// it was drawn for, so that its owner sees what it shows.
#include <QColor>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Point.h"

namespace MapKit {

class LayerList;
class ViewTransform;

class BackgroundFrame {
 public:
  // What a frame shows: a digest of the layers, the owner's count of forced redraws, the
  // view and the device pixel ratio.
  struct Key {
    std::uint64_t content = 0;
    std::uint64_t generation = 0;
    double zoom = 0;
    Point center;
    QSize pixels;
    double ratio = 1;
    bool operator==(const Key&) const = default;
  };

  BackgroundFrame();
  // Stops the drawing in flight and does not wait for it (a closing window goes at once):
  // the worker drops its frame and no longer calls `finished`. Only a drawing that is
  // reporting its frame at that moment is waited for, as `finished` may still reach the owner.
  ~BackgroundFrame();
  BackgroundFrame(const BackgroundFrame&) = delete;
  BackgroundFrame& operator=(const BackgroundFrame&) = delete;

  // Copies the shown layers and starts drawing them on a worker; `finished` (when set) runs on
  // the worker once the frame is ready. False, and nothing started, while a drawing is in
  // flight. Throws what copying a layer throws (a picture's malformed zones).
  bool Start(const LayerList& layers, const ViewTransform& view, const QColor& background, const Key& key,
             std::function<void()> finished);
  // Stops the drawing in flight early when it is for another zoom, size or pixel ratio than
  // `key` (a newer request replaces it; a drawing for another centre only is finished, since
  // its frame can be moved into place).
  void Supersede(const Key& key);
  bool Busy() const;
  // A drawing was started and its frame not taken yet.
  bool Started() const { return job_ != nullptr; }
  void Wait() const;
  // Waits for the drawing in flight only when it has already reported it is ready: the report
  // comes a moment before it counts as done, and an owner that took the report for nothing
  // would wait for an arrival that has already come.
  void WaitIfReported() const;
  // A finished drawing, taken once, with the key it was drawn for; an empty picture when
  // drawing it failed or it was stopped (`stopped`); none while nothing finished.
  struct Drawn {
    Key key;
    QImage image;
    bool stopped = false;
  };
  std::optional<Drawn> Take();

 private:
  struct Job;
  std::shared_ptr<Job> job_;
};

}  // namespace MapKit
