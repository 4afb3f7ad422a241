/*
 * Checks how the binary reader cuts a byte stream into frames: the header test, assembly over
 * arbitrary read boundaries, recovery after damaged data, and a recorded receiver log. Most tests
 * build frames with FrameBuilder, feed them to a Recorder and compare the frames and errors its
 * callbacks collected. FramePosition shows how much of an unfinished frame the reader holds
 * between feeds.
 */
#include <gtest/gtest.h>

#include <map>

#include "BinaryFrameReader.h"
#include "MSG_1000.h"
#include "TestData.h"

using namespace NBRGPS;
using NBRGPS::Testing::FrameBuilder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects what the reader reports, in order. The callbacks capture this, so a Recorder must stay
// where it was built: a copy's reader would still write into the original.
struct Recorder {
  std::vector<Bytes> frames;
  std::vector<FrameErrorKind> errors;
  BinaryFrameReader reader{[this](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); },
                           [this](FrameErrorKind k) { errors.push_back(k); }};
  void Feed(const Bytes& b) { reader.Feed(b); }
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds a bare ten-byte header around the caller's check word, right or wrong, which lets a test
// send headers that must be refused.
Bytes Header(std::int16_t id, std::int16_t words, std::int16_t flags, std::int16_t check) {
  Bytes h(10);
  const std::int16_t w[5] = {static_cast<std::int16_t>(0x81FF), id, words, flags, check};
  for (int i = 0; i < 5; ++i) {
    // Low byte first: 0x81FF goes out as FF 81, and 1000 (0x03E8) as E8 03.
    h[2 * i] = static_cast<std::uint8_t>(w[i] & 0xFF);
    h[2 * i + 1] = static_cast<std::uint8_t>((w[i] >> 8) & 0xFF);
  }
  return h;
}

}  // namespace

// A good header's five words add up to 0 modulo 65536: the sync word 0x81FF is 33279, and 33279 +
// 32257 = 65536. The overflow cases are those whose sum leaves the signed 16-bit range, such as
// 1000 + 32000 = 33000 above 32767, or -32768 - 32768 below -32768. An empty result means the
// header is accepted.
TEST(BinaryFrameReaderTest, HeaderTest) {
  struct Case {
    std::int16_t id, words, flags, check;
    std::optional<FrameErrorKind> result;
  } cases[] = {
      {1000, 55, 0, 31202, std::nullopt},  // 55 + 1000 + 0 + 31202 = 32257
      {1000, 55, 0, 31203, FrameErrorKind::HeaderMismatch},
      {1002, 55, 0, 31200, std::nullopt},
      {1000, 32000, 0, 0, FrameErrorKind::HeaderOverflow},
      {1000, 49, 0, 31208, std::nullopt},  // as the receiver in the log sends it
      {-32768, -32768, 0, 0, FrameErrorKind::HeaderOverflow},
  };
  for (const auto& c : cases) {
    const Bytes h = Header(c.id, c.words, c.flags, c.check);
    EXPECT_EQ(BinaryFrameReader::TestHeader(std::span<const std::uint8_t, 10>(h.data(), 10)), c.result)
        << c.id << " " << c.words << " " << c.check;
  }
}

TEST(BinaryFrameReaderTest, FramesSplitAtAnyPointAreAssembledOnce) {
  const Bytes first = FrameBuilder(1000, 49).Put16(22, 8).Bytes();
  const Bytes second = FrameBuilder(1108, 14).Bytes();
  const Bytes stream = Join({{0x00, 0x12}, first, second, {0xFF}});
  // Two cuts make three feeds, and equal or extreme cuts make some of them empty. The second cut
  // moves in steps of 5 to limit the number of combinations.
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    for (std::size_t b = a; b <= stream.size(); b += 5) {
      Recorder r;
      r.Feed(Bytes(stream.begin(), stream.begin() + static_cast<long>(a)));
      r.Feed(Bytes(stream.begin() + static_cast<long>(a), stream.begin() + static_cast<long>(b)));
      r.Feed(Bytes(stream.begin() + static_cast<long>(b), stream.end()));
      ASSERT_EQ(r.frames, (std::vector<Bytes>{first, second})) << "split at " << a << ", " << b;
      ASSERT_TRUE(r.errors.empty());
      // The lone FF at the end of the stream may start a sync word, but it does not count as a
      // frame begun.
      ASSERT_EQ(r.reader.FramePosition(), 0u);
    }
  }
}

TEST(BinaryFrameReaderTest, ByteByByte) {
  const Bytes frame = FrameBuilder(1000, 49).Bytes();
  Recorder r;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    r.Feed({frame[i]});
    // The position stays 0 after the first byte, jumps to 2 when the sync word is complete, and
    // returns to 0 with the last byte, where the modulo wraps.
    EXPECT_EQ(r.reader.FramePosition(), i + 1 < 2 ? 0u : (i + 1) % frame.size());
  }
  EXPECT_EQ(r.frames.size(), 1u);
}

TEST(BinaryFrameReaderTest, SyncWordInsideAFrameIsData) {
  FrameBuilder builder(1000, 49);
  builder.Put16(52, static_cast<std::int16_t>(0x81FF));  // FF 81 in the latitude
  const Bytes frame = builder.Bytes();
  Recorder r;
  // Two frames back to back: a reader that restarted at the inner FF 81 would lose its place in
  // the second one too.
  r.Feed(Join({frame, frame}));
  EXPECT_EQ(r.frames, (std::vector<Bytes>{frame, frame}));
  EXPECT_TRUE(r.errors.empty());
}

// Each stream must cost exactly one error and still deliver the good frames after it. For that,
// the search for the next sync word has to resume inside the rejected bytes: after the false FF 81
// 01, the real frame's start has already been taken as part of the bad header.
TEST(BinaryFrameReaderTest, ResynchronisesAfterABadFrame) {
  const Bytes good = FrameBuilder(1000, 49).Put32(52, 90000000).Bytes();
  Bytes corrupt = good;
  corrupt[60] ^= 0x01;  // a flipped bit in the height
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<FrameErrorKind> errors;
  } cases[] = {
      {"false sync before a frame", Join({{0xFF, 0x81, 0x01}, good}), {FrameErrorKind::HeaderMismatch}},
      {"header overflow", Join({Header(1000, 32000, 0, 0), good}), {FrameErrorKind::HeaderOverflow}},
      {"too long", Join({FrameBuilder(1000, 200).Bytes(), good}), {FrameErrorKind::TooLong}},
      {"data check wrong", Join({corrupt, good}), {FrameErrorKind::DataMismatch}},
      // The receiver dropped bytes: the next frame starts inside the broken one.
      {"frame cut short", Join({Bytes(good.begin(), good.begin() + 50), good, good}),
       {FrameErrorKind::DataMismatch}},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.Feed(c.stream);
    EXPECT_EQ(r.errors, c.errors) << c.name;
    ASSERT_FALSE(r.frames.empty()) << c.name;
    EXPECT_EQ(r.frames.back(), good) << c.name;
    // The cut frame swallows the start of the next one, yet both whole copies must come out.
    EXPECT_EQ(r.frames.size(), std::string(c.name) == "frame cut short" ? 2u : 1u) << c.name;
  }
}

TEST(BinaryFrameReaderTest, SyncWordSplitBetweenReadsStartsAFrame) {
  const Bytes frame = FrameBuilder(1000, 49).Bytes();
  Recorder r;
  r.Feed({0x00, 0xFF});
  // Skips the frame's first byte, because the FF that ended the previous feed stands in for it.
  r.Feed(Bytes(frame.begin() + 1, frame.end()));
  EXPECT_EQ(r.frames, std::vector<Bytes>{frame});
}

TEST(BinaryFrameReaderTest, ClearDropsAFrameBegun) {
  const Bytes frame = FrameBuilder(1000, 49).Bytes();
  Recorder r;
  r.Feed(Bytes(frame.begin(), frame.begin() + 40));
  EXPECT_EQ(r.reader.FramePosition(), 40u);
  r.reader.Clear();
  EXPECT_EQ(r.reader.FramePosition(), 0u);
  // Without its beginning, the rest of the dropped frame must pass as noise; only the whole frame
  // that follows is delivered.
  r.Feed(Bytes(frame.begin() + 40, frame.end()));
  r.Feed(frame);
  EXPECT_EQ(r.frames, std::vector<Bytes>{frame});
}

TEST(BinaryFrameReaderTest, ReceiverLogHasItsMessagesInOrder) {
  const std::string log = NBRGPS::Testing::LoadLog("zodiac.log");
  Recorder r;
  r.Feed(Bytes(log.begin(), log.end()));
  EXPECT_TRUE(r.errors.empty());
  std::map<int, int> counts;
  // The message id is the second header word, at byte offset 2.
  for (const auto& f : r.frames) ++counts[ReadInt16LE(f.data() + 2)];
  EXPECT_EQ(counts, (std::map<int, int>{{1000, 21}, {1002, 21}, {1108, 21}}));
  EXPECT_EQ(ReadInt16LE(r.frames.front().data() + 2), 1108);
}
