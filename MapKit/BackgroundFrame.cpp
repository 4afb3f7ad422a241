#include "BackgroundFrame.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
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
};

BackgroundFrame::BackgroundFrame() = default;

BackgroundFrame::~BackgroundFrame() { Wait(); }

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
  QThreadPool::globalInstance()->start([job, finished = std::move(finished)] {
    try {
      Renderer renderer;
      renderer.StopWhen(&job->stop);
      DrawWholeFrame(job->image, job->layers, job->view, job->background, renderer, job->key.ratio);
      if (renderer.Stopped()) job->image = QImage(), job->stopped = true;
    } catch (...) {
      job->image = QImage();  // an empty frame tells the owner to draw it itself
    }
    job->layers.Clear();  // the copy goes here, not on the window thread
    // Reported before `done`, so that the owner, which waits for `done` before it goes, is
    // still there to be told; an owner told this early waits out the rest (WaitIfReported).
    {
      std::lock_guard lock(job->mutex);
      job->reported = true;
    }
    if (finished) finished();
    std::lock_guard lock(job->mutex);
    job->done = true;
    job->doneChanged.notify_all();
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
