// A program that ends while a frame it gave up is still being drawn waits for that drawing
// before its globals go, also when it never destroys its application object (test programs
// don't): nothing the drawing uses is taken down under it.
#include <gtest/gtest.h>

#include <QColor>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "BackgroundFrame.h"
#include "Layer.h"
#include "LayerList.h"
#include "ViewTransform.h"

namespace MapKit {
namespace {

// Where the drawing stands: its copy of the layers reached its end on the worker, the
// program let it go on, its end came.
class ExitLatch {
 public:
  static ExitLatch& Drawing() {
    static ExitLatch* const latch = new ExitLatch;  // never destroyed: the worker uses it during exit
    return *latch;
  }
  void Reach() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void WaitReached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  static void Release() {
    ExitLatch& self = Drawing();
    std::lock_guard lock(self.mutex_);
    self.released_ = true;
    self.changed_.notify_all();
  }
  std::atomic<bool> ended{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// The worker's copy of the layer: the drawing drops it after drawing, and is held there.
class CopyHeldAtItsEnd : public Layer {
 public:
  ~CopyHeldAtItsEnd() override {
    ExitLatch::Drawing().Reach();
    ExitLatch::Drawing().ended = true;
  }
  MapKit::Extent Extent() const override { return MapKit::Extent::Of(-1, -1, 1, 1); }
  std::shared_ptr<Layer> DrawingCopy(const MapKit::Extent&) const override { return std::make_shared<CopyHeldAtItsEnd>(); }
};

class LayerHeldAtItsEnd : public Layer {
 public:
  MapKit::Extent Extent() const override { return MapKit::Extent::Of(-1, -1, 1, 1); }
  std::shared_ptr<Layer> DrawingCopy(const MapKit::Extent&) const override { return std::make_shared<CopyHeldAtItsEnd>(); }
};

// Made before the drawing, so that it goes after whatever was made later: it stands for the
// globals a drawing uses, and finds at its end whether the drawing was over by then.
struct ProgramGlobals {
  ~ProgramGlobals() {
    if (ExitLatch::Drawing().ended) return;
    std::fputs("a frame was still being drawn when the globals went\n", stderr);
    std::fflush(stderr);
    std::_Exit(3);
  }
};

TEST(AbandonedFrameExitTest, TheProgramWaitsForAFrameStillBeingDrawnWhenItExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child is this program started again
  EXPECT_EXIT(
      {
        static ProgramGlobals globals;
        {
          LayerList layers;
          layers.Add(std::make_shared<LayerHeldAtItsEnd>());
          ViewTransform view;
          view.SetSize(QSize(64, 48));
          view.SetZoom(10);
          auto frame = std::make_unique<BackgroundFrame>();
          frame->Start(layers, view, QColor(Qt::white), {}, nullptr);
          ExitLatch::Drawing().WaitReached();
          frame.reset();  // the window closed: the drawing is given up, not waited for
        }
        // The first thing exit does is to let the drawing go on to its end.
        std::atexit(&ExitLatch::Release);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace MapKit
