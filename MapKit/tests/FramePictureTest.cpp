// A frame's picture is a mapping of its own, kept for the next picture of its size or given
// back whole when it goes, and the map leaves the process's memory allocator as it found it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FrameCache.h"
#include "LayerList.h"
#include "Renderer.h"
#include "ViewTransform.h"

#if defined(__SANITIZE_ADDRESS__)
#define FRAME_PICTURE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRAME_PICTURE_SANITIZED 1
#endif
#endif

using namespace MapKit;

namespace {

// Whether any mapping of this process holds the address.
bool Mapped(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2 && from <= address && address < to) return true;
  }
  return false;
}

// A block the compiler may not leave out of the program (nothing else reads it).
void* volatile g_block = nullptr;

QImage DrawnFrame() {
  LayerList layers;
  ViewTransform view;
  view.SetSize(QSize(800, 600));
  Renderer renderer;
  QImage frame;
  DrawWholeFrame(frame, layers, view, QColor(Qt::white), renderer, 1.0);
  return frame;
}

// A few pictures given back wait for the next of their size; the others go back whole.
TEST(FramePictureTest, PicturesBeyondTheFewKeptAreGivenBackWholeWhenTheyGo) {
  // A long run has let blocks of megabytes go: the C library keeps blocks that size in its heap.
  g_block = std::malloc(32 << 20);
  std::memset(g_block, 1, 32 << 20);
  std::free(g_block);

  std::vector<QImage> frames;
  std::vector<std::uintptr_t> at;
  for (int i = 0; i < 16; ++i) {
    frames.push_back(DrawnFrame());
    ASSERT_EQ(frames.back().size(), QSize(800, 600));
    EXPECT_EQ(frames.back().pixel(400, 300), QColor(Qt::white).rgb());
    at.push_back(reinterpret_cast<std::uintptr_t>(frames.back().constBits()));
  }
  QImage holder = frames.front();  // a second holder keeps it
  frames.clear();
  EXPECT_TRUE(Mapped(at.front()));
  holder = QImage();
  int givenBack = 0;
  for (const std::uintptr_t address : at) givenBack += !Mapped(address);
  EXPECT_GE(givenBack, 10) << "the pictures' pages stay with the process once they have gone";
  // A kept block is the next picture's of its size.
  const QImage next = DrawnFrame();
  EXPECT_NE(std::find(at.begin(), at.end(), reinterpret_cast<std::uintptr_t>(next.constBits())), at.end());
}

TEST(FramePictureTest, TheMapLeavesTheAllocatorsMappingLineAlone) {
#ifdef FRAME_PICTURE_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator is not the C library's";
#else
  FrameCache cache([] {});
  QImage frame = DrawnFrame();
  // The C library moves its line for mapping blocks past a mapped block freed: a block of
  // 2 MB after one of 4 MB went comes from the heap, unless someone fixed the line.
  g_block = std::malloc(4 << 20);
  std::free(g_block);
  const auto mappedBefore = mallinfo2().hblks;
  g_block = std::malloc(2 << 20);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore) << "a 2 MB block was mapped: the process's mapping line was fixed";
  std::free(g_block);
#endif
}

}  // namespace
