/*
 * Tests the controller's decoding of the binary position message, from bytes on the port to fields
 * of the position record. The fixture joins a controller to an in-memory port and activates it; a
 * test then delivers built frames as receive events and looks at the record, at what was written
 * to the port, or at the error raised. The last test replays a receiver log one byte at a time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BinaryLogFixes.h"
#include "Error.h"
#include "FakeSerialPort.h"
#include "GPSController.h"
#include "TestData.h"

using namespace NBRGPS;
using NBRGPS::Testing::FakeSerialPort;
using NBRGPS::Testing::FrameBuilder;

namespace {

class EarthmateTest : public ::testing::Test {
 protected:
  // The port has to be set before activation, which fails with error 91 when there is none.
  void SetUp() override {
    gps.SetObject(port);
    gps.SetProtocol(Earthmate);
    gps.ActivateGPS("9600,N,8,1", 1);
  }
  // Asks the controller each time, since deactivation replaces the record and a kept reference
  // would go stale.
  Position& Record() { return *gps.Position(); }

  std::shared_ptr<FakeSerialPort> port = std::make_shared<FakeSerialPort>();
  GPSController gps;
};

// A position message with the fields the controller reads.
FrameBuilder Message1000() {
  FrameBuilder b(1000, 49);
  // Day, month, year, hour, minute and second, each a word of its own: 13 June 2005, 20:42:19.
  b.Put16(36, 13).Put16(38, 6).Put16(40, 2005).Put16(42, 20).Put16(44, 42).Put16(46, 19);
  b.Put16(22, 8);
  return b;
}

}  // namespace

TEST_F(EarthmateTest, FieldScalings) {
  struct Case {
    std::size_t offset;
    int width;
    std::int32_t raw;
    std::function<double(const Position&)> read;
    double expected;
    double tolerance;
  };
  // Speed is in hundredths of a metre per second and read in miles per hour: 1000 is 10 m/s, or
  // 22.3694. Direction is in thousandths of a radian: 3.142 rad is 180.0233 degrees. Latitude and
  // longitude are in units of 1e-8 radian: 50000000 is 0.5 rad, or 28.6479 degrees. For the status
  // word, 0 gives Connected and the other values tried, negative ones included, give Connecting.
  const Case cases[] = {
      {66, 4, 1000, [](const Position& p) { return p.Speed(); }, 22.3694, 1e-4},
      {66, 4, -1, [](const Position& p) { return p.Speed(); }, -0.0223694, 1e-6},
      {70, 2, 3142, [](const Position& p) { return p.Direction(); }, 180.0233, 1e-4},
      {52, 4, 50000000, [](const Position& p) { return p.Latitude(); }, 28.647889756, 1e-9},
      {52, 4, -50000000, [](const Position& p) { return p.Latitude(); }, -28.647889756, 1e-9},
      {56, 4, 9000000, [](const Position& p) { return p.Longitude(); }, 5.156620156, 1e-8},
      {22, 2, 11, [](const Position& p) { return p.SatellitesLocked(); }, 11, 0},
      {18, 2, 0, [](const Position& p) { return p.Status(); }, Connected, 0},
      {18, 2, 1, [](const Position& p) { return p.Status(); }, Connecting, 0},
      {18, 2, -3, [](const Position& p) { return p.Status(); }, Connecting, 0},
  };
  for (const auto& c : cases) {
    FrameBuilder b = Message1000();
    if (c.width == 2) b.Put16(c.offset, static_cast<std::int16_t>(c.raw));
    else b.Put32(c.offset, c.raw);
    port->Receive(b.Text());
    EXPECT_NEAR(c.read(Record()), c.expected, c.tolerance) << "offset " << c.offset << " raw " << c.raw;
  }
  EXPECT_EQ(Record().DateTime(), Platform::MakeDate(2005, 6, 13, 20, 42, 19));
  EXPECT_EQ(Record().Altitude(), 0);  // never written by the binary message
  EXPECT_EQ(Record().SatellitesInView(), 0);
}

// The 1002 frame has the same length and fills offsets the decoder reads, so only its id keeps it
// out. Sentence() still returns the whole raw block, decoded or not.
TEST_F(EarthmateTest, OnlyPositionMessagesAreDecoded) {
  FrameBuilder other(1002, 49);
  other.Put16(22, 8).Put16(66, 1000);
  port->Receive(other.Text() + FrameBuilder(1000, 20).Text());  // too short to be a position
  EXPECT_FALSE(Record().IsUpdated());
  EXPECT_EQ(Record().Status(), Connecting);
  EXPECT_EQ(gps.Sentence(), other.Text() + FrameBuilder(1000, 20).Text());
}

TEST_F(EarthmateTest, WakeUpWordOncePerActivation) {
  const std::string frame = Message1000().Text();
  port->Receive(frame.substr(0, 30));  // no frame completes: returns normally, record untouched
  // The word goes out on the first receive event, even though no frame is complete yet.
  EXPECT_EQ(port->written, std::vector<std::string>{"EARTHA"});
  EXPECT_FALSE(Record().IsUpdated());
  port->Receive(frame.substr(30));
  EXPECT_EQ(port->written.size(), 1u);
  EXPECT_TRUE(Record().IsUpdated());
  gps.DeactivateGPS();
  gps.ActivateGPS("9600,N,8,1", 1);
  port->Receive(frame);
  port->Receive(frame);
  // Two events after the second activation add just one more word.
  EXPECT_EQ(port->written, (std::vector<std::string>{"EARTHA", "EARTHA"}));
}

TEST_F(EarthmateTest, HeaderOverflowIsReportedAndTheRestOfTheBlockDecoded) {
  FrameBuilder overflow(1000, 49);
  overflow.Put16(4, 32000);  // word count 32000: the header sum leaves 16 bits
  int updated = 0;
  gps.OnUpdated.Connect([&] { ++updated; });
  try {
    // Only the ten header bytes of the bad frame are sent, so the good message follows directly.
    port->Receive(overflow.Text().substr(0, 10) + Message1000().Text());
    ADD_FAILURE();
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), Platform::Overflow);
    EXPECT_EQ(e.Source(), "NBRGPS.ParseEarthmate");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(e.Description().rfind("Error Parsing [6]: ", 0), 0u) << e.Description();
  }
  EXPECT_EQ(Record().DateTime(), Platform::MakeDate(2005, 6, 13, 20, 42, 19));
  // The update event is raised even though the same receive event ends in an error.
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(port->written, std::vector<std::string>{"EARTHA"});
  // Nothing is left over: the next block decodes normally.
  port->Receive(Message1000().Put16(46, 20).Text());
  EXPECT_EQ(Record().DateTime(), Platform::MakeDate(2005, 6, 13, 20, 42, 20));
}

TEST_F(EarthmateTest, ADateThatCannotBeFormedIsAnError) {
  try {
    // Month 13 makes the date impossible. The 13 in the expected description is the type mismatch
    // number, not the month.
    port->Receive(Message1000().Put16(38, 13).Put16(66, 1000).Text());
    ADD_FAILURE();
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), Platform::TypeMismatch);
    EXPECT_EQ(e.Source(), "NBRGPS.ParseEarthmate");
    EXPECT_EQ(e.Description().rfind("Error Parsing [13]: ", 0), 0u) << e.Description();
  }
  EXPECT_NEAR(Record().Speed(), 22.3694, 1e-4);  // written before the date
  EXPECT_EQ(Record().Latitude(), 0);
}

TEST_F(EarthmateTest, ReceiverLogByteByByte) {
  NBRGPS::Testing::BinaryLogFixes fixes;
  for (const char byte : NBRGPS::Testing::LoadLog("zodiac.log")) {
    // A new record for every byte means IsUpdated() is true only for the byte that completed a
    // position message.
    auto record = std::make_shared<Position>();
    gps.SetPosition(record);
    port->Receive(std::string(1, byte));
    fixes.Add(record);
  }
  fixes.ExpectAsLogged();
}
