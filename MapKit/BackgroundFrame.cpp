#include "BackgroundFrame.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "FrameCache.h"
#include "LayerList.h"
#include "Renderer.h"
#include "ViewTransform.h"

namespace MapKit {

struct BackgroundFrame::Job {
  // Owned by the job alone once it starts: the worker reads it while the window thread
  // changes the real layers.
  LayerList layers;
  ViewTransform view;
  QColor background;
  Key key;
  QImage image;  // written by the worker before `done`
  std::atomic<bool> stop{false};
  bool stopped = false;  // written by the worker before `done`
  std::mutex mutex;
  std::condition_variable doneChanged;
  bool reported = false;  // `finished` was called: `done` follows at once
  bool done = false;
  bool abandoned = false;  // the owner went: nobody is told, the frame is dropped
};

namespace {

// Drawings whose owner went before they ended. They stop at the renderer's next check; the
// program waits for them before it takes down what they may still be drawing with (fonts, the
// platform, the globals of Qt and of this library), however it ends: when its application
// object goes, and at exit, which is all a program that never destroys one (a test program)
// goes through.
class Abandoned {
 public:
  static Abandoned& Drawings() {
    static Abandoned* const drawings = new Abandoned;  // never destroyed: a worker may end after exit began
    return *drawings;
  }
  void Add() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    // Exit handlers and the destructors of globals run in the reverse order of their making:
    // a wait registered as the drawing is given up comes before the end of every global made
    // before then, which are the ones the drawing is using. One registered at the first
    // drawing would come after the globals made since.
    std::atexit(&WaitForAll);
    if (QCoreApplication::instance()) {
      qRemovePostRoutine(&WaitForAll);
      qAddPostRoutine(&WaitForAll);
    }
  }
  void Ended() {
    std::lock_guard lock(mutex_);
    --count_;
    ended_.notify_all();
  }
  static void WaitForAll() {
    Abandoned& self = Drawings();
    std::unique_lock lock(self.mutex_);
    self.ended_.wait(lock, [&self] { return self.count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int count_ = 0;
};

}  // namespace

BackgroundFrame::BackgroundFrame() = default;

BackgroundFrame::~BackgroundFrame() {
  if (!job_) return;
  job_->stop.store(true, std::memory_order_relaxed);
  std::unique_lock lock(job_->mutex);
  if (job_->reported) {
    job_->doneChanged.wait(lock, [this] { return job_->done; });
  } else if (!job_->done) {
    job_->abandoned = true;
    Abandoned::Drawings().Add();
  }
}

bool BackgroundFrame::Start(const LayerList& layers, const ViewTransform& view, const QColor& background,
                            const Key& key, std::function<void()> finished) {
  if (Busy()) return false;
  auto job = std::make_shared<Job>();
  const MapKit::Extent reach = Renderer::Reach(view.VisibleExtent(), view.Zoom());
  for (const auto& layer : layers.All())
    if (layer->IsVisibleAt(view.Zoom())) job->layers.Add(layer->DrawingCopy(reach));
  job->view = view;
  job->background = background;
  job->key = key;
  job_ = job;
  QThreadPool::globalInstance()->start([job, finished = std::move(finished)]() mutable {
    try {
      Renderer renderer;
      renderer.StopWhen(&job->stop);
      DrawWholeFrame(job->image, job->layers, job->view, job->background, renderer, job->key.ratio);
      if (renderer.Stopped()) job->image = QImage(), job->stopped = true;
    } catch (...) {
      job->image = QImage();  // an empty frame tells the owner to draw it itself
    }
    job->layers.Clear();  // the copy goes here, not on the window thread
    // Reported before `done`, so that an owner that goes meanwhile waits until it has been
    // told; an owner told this early waits out the rest (WaitIfReported). An owner gone
    // before is not told.
    bool tell = false;
    {
      std::lock_guard lock(job->mutex);
      tell = job->reported = !job->abandoned;
    }
    if (tell && finished) finished();
    finished = nullptr;
    {
      std::lock_guard lock(job->mutex);
      job->done = true;
      job->doneChanged.notify_all();
    }
    // An abandoned drawing holds the last reference: its frame goes before the program may
    // go on past the wait for it.
    job.reset();
    if (!tell) Abandoned::Drawings().Ended();
  });
  return true;
}

void BackgroundFrame::Supersede(const Key& key) {
  if (!job_) return;
  const Key& drawing = job_->key;
  if (drawing.zoom != key.zoom || drawing.pixels != key.pixels || drawing.ratio != key.ratio)
    job_->stop.store(true, std::memory_order_relaxed);
}

bool BackgroundFrame::Busy() const {
  if (!job_) return false;
  std::lock_guard lock(job_->mutex);
  return !job_->done;
}

void BackgroundFrame::Wait() const {
  if (!job_) return;
  std::unique_lock lock(job_->mutex);
  job_->doneChanged.wait(lock, [this] { return job_->done; });
}

void BackgroundFrame::WaitIfReported() const {
  if (!job_) return;
  std::unique_lock lock(job_->mutex);
  if (job_->reported) job_->doneChanged.wait(lock, [this] { return job_->done; });
}

std::optional<BackgroundFrame::Drawn> BackgroundFrame::Take() {
  if (!job_ || Busy()) return std::nullopt;
  auto job = std::move(job_);
  return Drawn{job->key, std::move(job->image), job->stopped};
}

}  // namespace MapKit
