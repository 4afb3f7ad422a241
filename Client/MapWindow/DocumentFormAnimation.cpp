// The animation of a map window: the cached older images of its map shown in turn over the
// base image, oldest first, with play, pause, stop and two speed tools.
#include <QAction>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ClientContext.h"
#include "DocumentForm.h"
#include "Error.h"
#include "ImageLayer.h"
#include "Text.h"
#include "Viewer.h"

namespace NBRClient {

namespace {

// The newest image doubles as frame 1: FrameName(1) gives this same name, so the timer reaches it
// like any other frame, while loading and unloading start at 2 and leave it in the viewer.
constexpr char kBaseImage[] = "Image1";
constexpr int kSpeedStep = 50;  // ms

std::string FrameName(int n) { return "Image" + std::to_string(n); }

enum AnimationState { kStopped = 0, kPaused = 1, kPlaying = 2 };

}  // namespace

void DocumentForm::ConnectExtraTools() {
  const auto on = [this](QAction* tool, void (DocumentForm::*handler)(), const char* source) {
    ConnectTool(tool, handler, source);
  };
  on(cmdAnimationPlay, &DocumentForm::cmdAnimationPlay_Click, "DocumentForm:cmdAnimationPlay_Click");
  on(cmdAnimationStop, &DocumentForm::cmdAnimationStop_Click, "DocumentForm:cmdAnimationStop_Click");
  on(cmdAnimationSpeedDown, &DocumentForm::cmdAnimationSpeedDown_Click, "DocumentForm:cmdAnimationSpeedDown_Click");
  on(cmdAnimationSpeedUp, &DocumentForm::cmdAnimationSpeedUp_Click, "DocumentForm:cmdAnimationSpeedUp_Click");
  on(cmdGISAddLocation, &DocumentForm::cmdGISAddLocation_Click, "DocumentForm:GISAddLocation");
  on(cmdGISDeleteLocation, &DocumentForm::cmdGISDeleteLocation_Click, "DocumentForm:GISDeleteLocation");
  on(cmdGISDeleteAllLocation, &DocumentForm::cmdGISDeleteAllLocation_Click, "DocumentForm:GISDelete_All_Location");
  on(cmdGISSetHomeLocation, &DocumentForm::cmdGISSetHomeLocation_Click, "DocumentForm:GISSetHomeLocation");
  // AnimationTimer must exist before this call. Passing the window as context ends the connection
  // when the window is destroyed.
  connect(AnimationTimer, &QTimer::timeout, this, [this] { AnimationTimer_Timer(); });
}

// The tools are shared: they show the active window's animation.
void DocumentForm::SetAnimationImage(const char* key) {
  // A window in the background may still play or stop its own frames, but it must not change the
  // icon of the shared tool.
  if (!cmdAnimationPlay || !bActive()) return;
  cmdAnimationPlay->setProperty("ImageKey", key);
  cmdAnimationPlay->setIcon(
      QIcon::fromTheme(std::string_view(key) == "pause" ? "media-playback-pause" : "media-playback-start"));
}

// ---- Play, pause and stop ----

void DocumentForm::cmdAnimationPlay_Click() {
  if (!bActive()) return;
  PlayAnimation();
}

// Toggles between playing and paused. Pausing only stops the timer, so the frames, mCurrentFrame
// and the picture on screen stay as they are and the next call carries on from there. Without a
// base image it returns before touching the tool or the timer.
void DocumentForm::PlayAnimation() {
  try {
    WriteLine("Starting Animation...");
    if (!GIS->Get(kBaseImage)) return;
    // The shared tool shows "pause" exactly while this window's timer runs.
    if (AnimationTimer->isActive()) {
      SetAnimationImage("play");
      AnimationTimer->stop();
      return;
    }
    SetAnimationImage("pause");
    if (!mAnimationLoaded) LoadAnimationLayers();
    AnimationTimer->start();
    mAnimationLoaded = true;
    if (cmdAnimationStop && bActive()) cmdAnimationStop->setEnabled(true);
  } catch (...) {
    ReportCaught("DocumentForm:cmdAnimationPlay_Click");
  }
}

void DocumentForm::cmdAnimationStop_Click() {
  if (!bActive()) return;
  WriteLine("Stopping Animation...");
  // The timer stops before the frames go, so no later tick looks for a deleted layer.
  AnimationTimer->stop();
  UnloadAnimationLayers();
  SetAnimationImage("play");
  // Makes the next play read the frames from the cache again instead of resuming.
  mAnimationLoaded = false;
  // The stop tool keeps its state: the next activation sets it from mAnimationLoaded.
}

void DocumentForm::LoadAnimationLayers() {
  try {
    const auto base = GIS->Get(kBaseImage);
    if (!base) Platform::Raise(91, "DocumentForm:LoadAnimationLayers", "Object variable or With block variable not set: no layer \"Image1\"");
    base->SetActive(false);
    mFrameCount = 1;
    mCurrentFrame = 0;
    WriteLine("Loading Animation Layers...");
    // Without a map the count is 0, so the loop body, which dereferences mMap, does not run.
    const int frames = mMap ? mMap->AnimationFrames : 0;
    for (int n = 2; n <= frames; ++n) {
      const std::filesystem::path file = host_.ProgramFolder / "Cache" / (mMapID + "_" + std::to_string(n) + ".jpg");
      std::error_code ec;
      // The error code form does not throw, so a file that can't be examined is skipped like a
      // missing one instead of ending the load.
      if (!std::filesystem::is_regular_file(file, ec)) continue;
      // Layers are numbered by what was found, not by file number, so the timer meets no gap. With
      // five frames and file 3 missing, files 2, 4 and 5 become Image2, Image3 and Image4, and
      // mFrameCount ends at 4.
      ++mFrameCount;
      auto layer = std::make_shared<MapKit::ImageLayer>();
      layer->SetName(FrameName(mFrameCount));
      layer->SetPath(file.string());
      layer->SetActive(false);
      layer->SetIncrementalPaint(false);
      GIS->Add(layer);
      PlaceOverOutlooks(*layer);
      if (!mMap->Filter.empty())
        for (const std::string& zone : mFilterZones) layer->Params().Pixel.TransparentZones.push_back(zone);
      if (mMap->Transparency > 0) layer->Params().Transparency = std::min<int>(mMap->Transparency, 100);
      layer->SetExtent(GeoreferenceExtent());
      // Read now: the queue renumbers the cached files with each download of the map.
      layer->Picture();
    }
    WriteLine("Animation Layers Loaded.");
    WriteLine("");
  } catch (...) {
    ReportCaught("DocumentForm:LoadAnimationLayers");
  }
}

void DocumentForm::UnloadAnimationLayers() {
  try {
    WriteLine("Unloading Animation Layers...");
    for (int n = 2; n <= mFrameCount; ++n)
      if (GIS->Get(FrameName(n))) GIS->Delete(FrameName(n));
    // Drops the reference to the last shown frame, which would otherwise outlive its removal from
    // the viewer.
    mAnimationLayer.reset();
    const auto base = GIS->Get(kBaseImage);
    if (!base) Platform::Raise(91, "DocumentForm:UnloadAnimationLayers", "Object variable or With block variable not set: no layer \"Image1\"");
    // Loading hid the base image and the last tick may have left it hidden, so it is shown again
    // here.
    base->SetActive(true);
    GIS->InvalidateExtent(GIS->VisibleExtent());
    WriteLine("Animation Layers Unloaded.");
    WriteLine("");
  } catch (...) {
    ReportCaught("DocumentForm:UnloadAnimationLayers");
  }
}

void DocumentForm::AnimationTimer_Timer() {
  try {
    // Counts down, since higher numbers are older images. With three frames the ticks show Image3,
    // Image2 and Image1; the counter is then 0 and wraps back to 3.
    if (mCurrentFrame <= 0) mCurrentFrame = mFrameCount;
    // Hiding comes before showing because with a single frame both are the same layer, and the
    // reverse order would leave it hidden.
    if (mAnimationLayer) mAnimationLayer->SetActive(false);
    const auto layer = GIS->Get(FrameName(mCurrentFrame));
    if (!layer)
      Platform::Raise(91, "DocumentForm:AnimationTimer_Timer",
                      "Object variable or With block variable not set: no layer \"" + FrameName(mCurrentFrame) + "\"");
    layer->SetActive(true);
    GIS->InvalidateExtent(GIS->VisibleExtent());
    --mCurrentFrame;
    mAnimationLayer = layer;
  } catch (...) {
    ReportCaught("DocumentForm:AnimationTimer_Timer");
  }
}

// ---- Speed: every open window ----

void DocumentForm::cmdAnimationSpeedDown_Click() {
  // A longer interval is a slower animation. The cap cuts the last step short: 1980 ms goes to
  // 2000, not 2030.
  AnimationTimer->setInterval(std::min(AnimationTimer->interval() + kSpeedStep, kMaxAnimationInterval));
}

void DocumentForm::cmdAnimationSpeedUp_Click() {
  // Steps only from above 50 ms, so the result stays above zero: 70 becomes 20, while 50 stays. A
  // zero interval would fire whenever the event loop is idle.
  if (AnimationTimer->interval() > kSpeedStep) AnimationTimer->setInterval(AnimationTimer->interval() - kSpeedStep);
}

// ---- A new download of the map ----

int DocumentForm::SuspendAnimation() {
  if (!mAnimationLoaded) return kStopped;
  // Must be read before the timer stops, or a playing animation would be taken for a paused one.
  const int state = AnimationTimer->isActive() ? kPlaying : kPaused;
  WriteLine("Stopping Animation...");
  AnimationTimer->stop();
  UnloadAnimationLayers();
  mAnimationLoaded = false;
  return state;
}

void DocumentForm::ResumeAnimation(int state) {
  if (state == kPlaying) {
    // PlayAnimation toggles, so this relies on SuspendAnimation having stopped the timer and
    // cleared mAnimationLoaded; it then loads the frames and starts.
    PlayAnimation();
  } else if (state == kPaused) {
    // The frames are reloaded with the new numbering; the new image stays on screen and the
    // next tick after a resume shows the oldest frame.
    LoadAnimationLayers();
    mAnimationLoaded = true;
    if (const auto base = GIS->Get(kBaseImage)) {
      base->SetActive(true);
      // Registers the base image as the frame on screen, so the next tick hides it before showing
      // another.
      mAnimationLayer = base;
    }
    mCurrentFrame = 0;
  }
  if (bActive()) RefreshAnimationButtons();
}

}  // namespace NBRClient
