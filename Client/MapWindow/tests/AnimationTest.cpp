// The animation of a map window's cached frames: numbering, ticks, pause, stop, speed and
// a new download while it plays.
#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

#include "ImageLayer.h"
#include "MapWindowHarness.h"
#include "Viewer.h"

namespace NBRClient::Testing {
namespace {

class AnimationTest : public ::testing::Test {
 protected:
  AnimationTest() {
    for (const char* id : {"DemoPlains", "DemoUSStates"}) {
      auto map = h.Map(id);
      map->AnimationFrames = 4;
      map->Filter.clear();
      map->Transparency = 0;
    }
  }
  // Frame n of a map in Cache: one flat colour, so what is shown can be told by its pixels.
  void CacheFrame(const std::string& mapID, int n, QColor color) {
    QImage picture(120, 120, QImage::Format_RGB32);
    picture.fill(color);
    const auto file = h.Folder() / "Cache" / (mapID + "_" + std::to_string(n) + ".jpg");
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "JPG", 95));
  }
  void Click(const char* key) { h.Tool(key)->trigger(); }
  // A new download of the Plains map as the queue stores it: frames 1 and 2 move one older,
  // the new picture becomes frame 1.
  void NewDownload() {
    const auto cache = h.Folder() / "Cache";
    std::filesystem::rename(cache / "DemoPlains_2.jpg", cache / "DemoPlains_3.jpg");
    std::filesystem::rename(cache / "DemoPlains_1.jpg", cache / "DemoPlains_2.jpg");
    h.CacheMapImage("DemoPlains", "us-states.png", 0);
  }
  // The test drives the ticks itself: a running timer must not tick while a picture is taken.
  static void HoldTicks(DocumentForm& w) { w.AnimationTimer->setInterval(24 * 3600 * 1000); }
  // The frame layers switched on, by name.
  static std::vector<std::string> Shown(const DocumentForm& w) {
    std::vector<std::string> names;
    for (const auto& layer : w.GIS->Layers().All())
      if (layer->Name().rfind("Image", 0) == 0 && layer->Active()) names.push_back(layer->Name());
    return names;
  }
  static std::string FramePath(const DocumentForm& w, const std::string& name) {
    const auto layer = w.GIS->Get(name);
    return layer ? std::filesystem::path(layer->Path()).filename().string() : "(none)";
  }
  std::size_t Count(const std::string& line) const { return h.ConsoleCount(line); }
  // The colour the window shows in the middle of the Plains map.
  static QColor MiddleColor(DocumentForm& w, const std::string& shot) {
    const QImage image = MapWindowHarness::Save(w, shot);
    return image.pixelColor(w.GIS->MapToScreen({-97.5, 41}) + w.GIS->pos());
  }
  static void ExpectColor(const QColor& actual, const QColor& expected) {
    EXPECT_NEAR(actual.red(), expected.red(), 12);
    EXPECT_NEAR(actual.green(), expected.green(), 12);
    EXPECT_NEAR(actual.blue(), expected.blue(), 12);
  }

  MapWindowHarness h;
  const QColor kFile2{200, 40, 40};
  const QColor kFile4{40, 60, 200};
};

TEST_F(AnimationTest, FramesFoundAreNumberedWithoutGapsAndShownOldestFirst) {
  CacheFrame("DemoPlains", 2, kFile2);
  CacheFrame("DemoPlains", 4, kFile4);  // file 3 is missing
  DocumentForm& w = h.Open("DemoPlains");
  w.ActivateForm();
  const QColor newest = MiddleColor(w, "AnimationNewest");

  Click("AnimationPlay");
  EXPECT_EQ(w.mFrameCount, 3);
  EXPECT_EQ(FramePath(w, "Image2"), "DemoPlains_2.jpg");
  EXPECT_EQ(FramePath(w, "Image3"), "DemoPlains_4.jpg");
  EXPECT_EQ(w.GIS->Get("Image4"), nullptr);
  EXPECT_TRUE(Shown(w).empty());  // Image1 is off until the first tick
  EXPECT_TRUE(w.AnimationTimer->isActive());
  EXPECT_EQ(w.AnimationTimer->interval(), 100);
  HoldTicks(w);
  EXPECT_TRUE(w.mAnimationLoaded);
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "pause");
  EXPECT_TRUE(h.Tool("AnimationStop")->isEnabled());
  // The frames lie where the base image lies, all under the overlays.
  EXPECT_EQ(w.GIS->Get("Image2")->Extent(), w.GIS->Get("Image1")->Extent());
  EXPECT_GT(w.GIS->Get("Image3")->ZOrder(), w.GIS->Get("_Watch3")->ZOrder());

  const std::vector<std::string> expected = {"Image3", "Image2", "Image1", "Image3", "Image2"};
  for (std::size_t tick = 0; tick < expected.size(); ++tick) {
    w.AnimationTimer_Timer();
    EXPECT_EQ(Shown(w), std::vector<std::string>{expected[tick]}) << "tick " << tick;
    if (tick == 0) ExpectColor(MiddleColor(w, "AnimationOldestFrame"), kFile4);
    if (tick == 1) ExpectColor(MiddleColor(w, "AnimationFrame2"), kFile2);
    if (tick == 2) ExpectColor(MiddleColor(w, "AnimationFrame1"), newest);
  }
  const std::string console = h.ConsoleLines();
  const auto start = console.find("Starting Animation...\nLoading Animation Layers...\nAnimation Layers Loaded.\n\n");
  EXPECT_NE(start, std::string::npos) << console;
}

TEST_F(AnimationTest, PauseKeepsTheFrameAndPlayContinuesWithoutReloading) {
  CacheFrame("DemoPlains", 2, kFile2);
  CacheFrame("DemoPlains", 3, kFile4);
  DocumentForm& w = h.Open("DemoPlains");
  w.ActivateForm();
  HoldTicks(w);
  Click("AnimationPlay");
  w.AnimationTimer_Timer();  // Image3
  Click("AnimationPlay");    // pause
  EXPECT_FALSE(w.AnimationTimer->isActive());
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Image3"});
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
  EXPECT_TRUE(h.Tool("AnimationStop")->isEnabled());

  // The files go; a resume uses the frames it holds.
  std::filesystem::remove(h.Folder() / "Cache" / "DemoPlains_2.jpg");
  std::filesystem::remove(h.Folder() / "Cache" / "DemoPlains_3.jpg");
  Click("AnimationPlay");
  EXPECT_TRUE(w.AnimationTimer->isActive());
  EXPECT_EQ(Count("Loading Animation Layers..."), 1u);
  EXPECT_EQ(Count("Starting Animation..."), 3u);
  w.AnimationTimer_Timer();
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Image2"});
  ExpectColor(MiddleColor(w, "AnimationResumed"), kFile2);

  Click("AnimationStop");
  EXPECT_FALSE(w.AnimationTimer->isActive());
  EXPECT_FALSE(w.mAnimationLoaded);
  EXPECT_EQ(w.GIS->Get("Image2"), nullptr);
  EXPECT_EQ(w.GIS->Get("Image3"), nullptr);
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Image1"});
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
  EXPECT_NE(h.ConsoleLines().find("Stopping Animation...\nUnloading Animation Layers...\nAnimation Layers Unloaded.\n\n"),
            std::string::npos);
}

// Stop leaves its tool as it was; the next activation of the window sets it from the state.
// A second stop meanwhile finds nothing to unload and keeps the base image on.
TEST_F(AnimationTest, TheStopToolStaysEnabledUntilTheNextActivation) {
  CacheFrame("DemoPlains", 2, kFile2);
  DocumentForm& w = h.Open("DemoPlains");
  w.ActivateForm();
  HoldTicks(w);
  Click("AnimationPlay");
  ASSERT_TRUE(h.Tool("AnimationStop")->isEnabled());
  Click("AnimationStop");
  EXPECT_FALSE(w.mAnimationLoaded);
  EXPECT_TRUE(h.Tool("AnimationStop")->isEnabled());

  Click("AnimationStop");
  EXPECT_EQ(Count("Stopping Animation..."), 2u);
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Image1"});
  EXPECT_EQ(h.ConsoleLines().find("DocumentForm:"), std::string::npos) << h.ConsoleLines();
  EXPECT_TRUE(h.Tool("AnimationStop")->isEnabled());

  w.ActivateForm();
  EXPECT_FALSE(h.Tool("AnimationStop")->isEnabled());
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
}

TEST_F(AnimationTest, WithoutOlderFramesEveryTickShowsTheBaseImage) {
  DocumentForm& w = h.Open("DemoPlains");
  w.ActivateForm();
  HoldTicks(w);
  Click("AnimationPlay");
  EXPECT_EQ(w.mFrameCount, 1);
  for (int tick = 0; tick < 3; ++tick) {
    w.AnimationTimer_Timer();
    EXPECT_EQ(Shown(w), std::vector<std::string>{"Image1"});
  }
  EXPECT_EQ(h.ConsoleLines().find("DocumentForm:AnimationTimer_Timer"), std::string::npos);
}

TEST_F(AnimationTest, PlayActsInTheActiveWindowAndSpeedInEveryWindow) {
  DocumentForm& a = h.Open("DemoPlains");
  DocumentForm& b = h.Open("DemoUSStates");
  b.ActivateForm();
  a.cmdAnimationPlay_Click();
  a.cmdAnimationStop_Click();
  EXPECT_FALSE(a.AnimationTimer->isActive());
  EXPECT_FALSE(a.mAnimationLoaded);
  EXPECT_EQ(h.ConsoleLines().find("Starting Animation..."), std::string::npos);
  EXPECT_EQ(h.ConsoleLines().find("Stopping Animation..."), std::string::npos);
  Click("AnimationPlay");
  EXPECT_FALSE(a.AnimationTimer->isActive());
  EXPECT_TRUE(b.AnimationTimer->isActive());

  // Faster, faster, slower from 100 ms: 50 is the floor, in both windows, running or not.
  const struct {
    const char* tool;
    int interval;
  } steps[] = {{"AnimationSpeedUp", 50}, {"AnimationSpeedUp", 50}, {"AnimationSpeedDown", 100}};
  for (const auto& step : steps) {
    Click(step.tool);
    EXPECT_EQ(a.AnimationTimer->interval(), step.interval) << step.tool;
    EXPECT_EQ(b.AnimationTimer->interval(), step.interval) << step.tool;
  }
  // The slower tool stops at its ceiling.
  for (int i = 0; i < 60; ++i) Click("AnimationSpeedDown");
  EXPECT_EQ(a.AnimationTimer->interval(), DocumentForm::kMaxAnimationInterval);
  EXPECT_EQ(b.AnimationTimer->interval(), DocumentForm::kMaxAnimationInterval);
}

TEST_F(AnimationTest, ANewDownloadReloadsTheFramesInAnInactiveWindowToo) {
  CacheFrame("DemoPlains", 2, kFile2);
  DocumentForm& a = h.Open("DemoPlains");
  DocumentForm& b = h.Open("DemoUSStates");
  a.ActivateForm();
  HoldTicks(a);
  Click("AnimationPlay");
  EXPECT_EQ(a.mFrameCount, 2);
  b.ActivateForm();
  a.AnimationTimer_Timer();

  NewDownload();
  a.UpdateMap(h.Map("DemoPlains"));

  EXPECT_TRUE(a.AnimationTimer->isActive());
  EXPECT_EQ(a.mFrameCount, 3);
  EXPECT_EQ(FramePath(a, "Image2"), "DemoPlains_2.jpg");
  EXPECT_EQ(FramePath(a, "Image3"), "DemoPlains_3.jpg");
  EXPECT_EQ(Count("Loading Animation Layers..."), 2u);
  a.AnimationTimer_Timer();
  EXPECT_EQ(Shown(a), std::vector<std::string>{"Image3"});
  ExpectColor(MiddleColor(a, "AnimationAfterDownload"), kFile2);
  // The next older frame is the picture that was the newest before the download.
  a.AnimationTimer_Timer();
  EXPECT_EQ(Shown(a), std::vector<std::string>{"Image2"});
  const QImage shot = MapWindowHarness::Save(a, "AnimationOlderFrame");
  const QImage source(QString::fromStdString(std::string(NBR_SOURCE_DIR) + "/demo/site/maps/plains.png"));
  ASSERT_FALSE(source.isNull());
  const MapKit::Point kansas{-98.5, 38.5};
  ExpectColor(shot.pixelColor(a.GIS->MapToScreen(kansas) + a.GIS->pos()),
              source.pixelColor(static_cast<int>((kansas.X + 105) / 15 * source.width()),
                                static_cast<int>((49 - kansas.Y) / 16 * source.height())));
  // The shared tool still shows the active window's state.
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
}

TEST_F(AnimationTest, ANewDownloadWhilePausedShowsTheNewImageAndKeepsThePause) {
  CacheFrame("DemoPlains", 2, kFile2);
  DocumentForm& w = h.Open("DemoPlains");
  w.ActivateForm();
  HoldTicks(w);
  Click("AnimationPlay");
  w.AnimationTimer_Timer();  // Image2
  Click("AnimationPlay");    // pause on the old frame
  NewDownload();
  w.UpdateMap(h.Map("DemoPlains"));

  EXPECT_FALSE(w.AnimationTimer->isActive());
  EXPECT_TRUE(w.mAnimationLoaded);
  EXPECT_EQ(w.mFrameCount, 3);
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Image1"});  // no stale frame on screen
  EXPECT_EQ(h.Tool("AnimationPlay")->property("ImageKey").toString(), "play");
  EXPECT_TRUE(h.Tool("AnimationStop")->isEnabled());
  Click("AnimationPlay");
  w.AnimationTimer_Timer();
  EXPECT_EQ(Shown(w), std::vector<std::string>{"Image3"});
}

}  // namespace
}  // namespace NBRClient::Testing
