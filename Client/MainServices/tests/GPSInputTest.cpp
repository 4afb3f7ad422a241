// The position record, the speed ring and the sentence handler, fed with sentences as the
// serial input decodes them.
#include <gtest/gtest.h>

#include "Error.h"
#include "GPSInput.h"
#include "SpeedSamples.h"
#include "TestSupport.h"

using namespace NBRClient;

namespace {

// Adds the line end that the reader needs to complete a sentence, then expects exactly one. The
// check is an EXPECT because ASSERT cannot be used in a function that returns a value; the empty
// case therefore returns a default sentence instead of calling front() on an empty list.
GPSSentence Decode(const std::string& text) {
  NBRGPS::NmeaReader reader;
  const auto result = reader.Feed(text + "\r\n");
  EXPECT_EQ(result.sentences.size(), 1u) << text;
  return result.sentences.empty() ? GPSSentence{} : GPSSentence::Decode(result.sentences.front());
}

class GPSInputTest : public Testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Testing::App();
    // These globals outlive a single test, so speeds left by an earlier one would otherwise enter
    // the averages here.
    g_GPSActive = false;
    g_SpeedSamples = SpeedSamples();
  }
  // Calls the handler directly with a decoded sentence, so no serial port has to be open.
  void Send(const std::string& text) { input_.NMEAComm_ReceiveSentence(Decode(text)); }

  Platform::MemorySettingsStore settings_;
  GPSPosition gps_;
  NMEAComm port_{settings_};
  std::int32_t command_ = 0;
  // Comes last because it is built from the members above it. The command state is passed as a
  // getter and a setter on command_.
  GPSInput input_{GPSInput::Peers{gps_, port_, settings_, nullptr, nullptr, nullptr,
                                  {[this] { return command_; }, [this](std::int32_t s) { command_ = s; }}}};
};

}  // namespace

TEST_F(GPSInputTest, FreshRecordAndReset) {
  EXPECT_EQ(gps_.ToString(),
            "Speed: 0\r\nDirection: 0\r\nAltitude: 0\r\nLatitude: 0\r\nLongitude: 0\r\nSatellitesInView: 0\r\n"
            "SatellitesLocked: 0\r\nDateTime: 12:00:00 AM\r\nStatus: 0");
  std::string events;
  gps_.OnActivate.Connect([&] { events += "A"; });
  gps_.OnDeactivate.Connect([&] { events += "D"; });
  // Sets values before activation to show what the reset clears: latitude and description go,
  // accuracy stays.
  gps_.latitude(35.2);
  gps_.Accuracy(3);
  gps_.Description("GPS");
  gps_.Active(true);
  EXPECT_EQ(gps_.latitude(), 0);
  EXPECT_EQ(gps_.Status(), GPSPosition::kConnecting);
  EXPECT_EQ(gps_.DateTime(), GPSPosition::kNoTime);
  EXPECT_EQ(gps_.Description(), "");
  EXPECT_EQ(gps_.Accuracy(), 3);  // the reset leaves it
  EXPECT_TRUE(gps_.IsUpdated());
  gps_.Active(true);  // the same value resets and announces again
  gps_.Active(false);
  EXPECT_EQ(gps_.Status(), GPSPosition::kInactive);
  EXPECT_EQ(events, "AAD");
}

TEST_F(GPSInputTest, SpeedRingAndAverage) {
  gps_.Status(GPSPosition::kFix3D);
  EXPECT_EQ(Util::GetGPSAverageSpeed(gps_), 0);  // 31 zeros at start
  Util::ClearGPSSpeeds();
  // A slot of -1 is empty and does not enter the average, whereas 0 is a real sample.
  for (int slot = 0; slot < SpeedSamples::kSlots; ++slot) EXPECT_EQ(g_SpeedSamples.Sample(slot), -1);
  EXPECT_EQ(Util::GetGPSAverageSpeed(gps_), 0);
  Util::AddGPSSpeed(30);
  Util::AddGPSSpeed(0);  // standing still lowers the average
  // (30 + 0) / 2 = 15; the 29 empty slots are not counted.
  EXPECT_EQ(Util::GetGPSAverageSpeed(gps_), 15);
  // Without a fix the average reads 0, although the ring still holds the samples 30 and 0.
  for (std::int32_t status : {GPSPosition::kConnecting, GPSPosition::kError}) {
    gps_.Status(status);
    EXPECT_EQ(Util::GetGPSAverageSpeed(gps_), 0);
  }
  gps_.Status(GPSPosition::kFix2D);
  // Two samples are already stored, so these 29 fill slots 2 to 30.
  for (int i = 2; i < 31; ++i) Util::AddGPSSpeed(10);
  // With the ring full the next slot reads 31, one past the last; the wrap to slot 0 happens on
  // the following add.
  EXPECT_EQ(g_SpeedSamples.NextSlot(), 31);
  Util::AddGPSSpeed(40);  // the 32nd overwrites the oldest
  EXPECT_EQ(g_SpeedSamples.Sample(0), 40);
  EXPECT_EQ(g_SpeedSamples.NextSlot(), 1);
  // The 40 has replaced the 30, which leaves 40 + 0 + 290 = 330 over 31 samples, about 10.65.
  EXPECT_FLOAT_EQ(Util::GetGPSAverageSpeed(gps_), (40.0F + 0 + 29 * 10) / 31);
}

TEST_F(GPSInputTest, ValidSentencesMoveThePosition) {
  gps_.Active(true);
  Util::ClearGPSSpeeds();
  Send("$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,4.0,181.39,311214,,,A");
  // The field holds degrees and minutes run together: 3747.0873 is 37 degrees and 47.0873 minutes,
  // and S makes it negative, about -37.7848.
  EXPECT_NEAR(gps_.latitude(), -(37 + 47.0873 / 60), 1e-9);
  EXPECT_NEAR(gps_.longitude(), 175 + 18.8938 / 60, 1e-9);
  // The sentence gives knots and the record holds miles per hour: 4.0 * 1.15078 is about 4.6031.
  EXPECT_FLOAT_EQ(gps_.Speed(), 4.603118F);
  EXPECT_FLOAT_EQ(gps_.Direction(), 181.39F);
  // The date field runs day, month, year, so 311214 is 31 December 2014.
  EXPECT_EQ(gps_.DateTime(), Platform::MakeDate(2014, 12, 31, 3, 7, 19));
  EXPECT_EQ(gps_.Description(), "Global Positioning System (GPS)");
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix2D);  // a valid fix, mode unknown yet
  EXPECT_FLOAT_EQ(g_SpeedSamples.Sample(0), 4.603118F);

  // Standing still keeps the last course but still adds the sample.
  Send("$GPRMC,030720.000,A,3747.0875,S,17518.8938,E,0.00,90.0,311214,,,A");
  EXPECT_FLOAT_EQ(gps_.Direction(), 181.39F);
  EXPECT_EQ(g_SpeedSamples.Sample(1), 0);

  Send("$GNGGA,030721.000,3747.0876,S,17518.8934,E,1,08,1.1,100,M,23.7,M,,0000");
  // The altitude arrives in metres and is kept in feet: 100 * 3.2808399 = 328.08399.
  EXPECT_DOUBLE_EQ(gps_.Altitude(), 328.08399);
  // This GGA fix with eight satellites raises the state to 3D although no GSA sentence has given a
  // mode.
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix3D);
  // GGA carries a time but no date, so the time lands on the zero day, 30 December 1899.
  EXPECT_EQ(gps_.DateTime(), Platform::MakeDate(1899, 12, 30, 3, 7, 21));
  // The description follows the talker prefix, GN here and GP before.
  EXPECT_EQ(gps_.Description(), "Global Navigation Satellite System (GNSS)");

  Send("$GPGLL,4807.038,N,01131.000,W,225444,A,A");
  EXPECT_NEAR(gps_.latitude(), 48 + 7.038 / 60, 1e-9);
  // West is negative: 11 degrees and 31 minutes give about -11.5167.
  EXPECT_NEAR(gps_.longitude(), -(11 + 31.0 / 60), 1e-9);
}

TEST_F(GPSInputTest, VoidSentencesMoveNothing) {
  gps_.Active(true);
  // These two sentences set a known position, one speed sample and a 3D fix, so that a wrong
  // change below would show.
  Send("$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,1.0,10,311214,,,A");
  Send("$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000");
  const double latitude = gps_.latitude(), longitude = gps_.longitude();
  const std::int16_t next = g_SpeedSamples.NextSlot();
  // Void fixes, simulator and manual qualities, a fix mode of "N" and empty fields: none
  // may move the position (above all not to 0,0).
  for (const char* text : {
           "$GPRMC,125106,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S",
           "$GPRMC,125106,V,,,,,,,241011,,",
           "$GPRMC,125106,A,3854.5087,N,07726.4523,W,0.0,0.0,241011,,,N",
           "$GPGGA,125106,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,",
           "$GPGGA,125106,3854.5087,N,07726.4523,W,7,10,2.0,268.8,M,-33.9,M,,",
           "$GPGGA,125106,,,,,0,00,99.9,,M,,M,,",
           "$GPGLL,3854.5087,N,07726.4523,W,125106,V,S",
           "$GPGSA,A,3,03,07,08,11,13,16,19,23,24,28,,,3.6,2.0,3.0",
           "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K",
       }) {
    SCOPED_TRACE(text);
    // The record is not reset between cases, so each sentence meets the state left by the one
    // before. The VTG at the end carries a speed of 5.5 knots and still must not add a sample.
    Send(text);
    EXPECT_EQ(gps_.latitude(), latitude);
    EXPECT_EQ(gps_.longitude(), longitude);
    EXPECT_EQ(g_SpeedSamples.NextSlot(), next);
    EXPECT_NE(gps_.Status(), GPSPosition::kFix3D);  // the fix is gone, and a GSA alone brings none back
  }
}

// The fix state needs a valid fix; a GSA mode only refines it to 2D or 3D, and GSV never touches
// it.
TEST_F(GPSInputTest, StateFollowsTheFixNotTheSatelliteList) {
  gps_.Active(true);
  // GSV fills the satellite counts only.
  struct Case {
    const char* sentence;
    std::int16_t inView, listed;
  } const gsv[] = {
      {"$GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,", 12, 4},
      {"$GPGSV,3,3,9,11,12,132,04", 9, 1},
      {"$GPGSV,1,1,00", 0, 0},
      {"$GPGSV,3,2,11,30,23,011,29,20,17,069,20,26,09,293,23,1", 11, 3},  // NMEA 4.1 signal ID
  };
  for (const Case& c : gsv) {
    SCOPED_TRACE(c.sentence);
    Send(c.sentence);
    EXPECT_EQ(gps_.SatellitesInView(), c.inView);
    // Counts the satellites listed in this one sentence, not in the whole group: the first case
    // has 12 in view but lists four. The signal ID at the end of the last case is not taken for a
    // fourth satellite.
    EXPECT_EQ(gps_.SatellitesLocked(), c.listed);
    EXPECT_EQ(gps_.Status(), GPSPosition::kConnecting);
  }
  // Mode 2 arrives before any fix, so the state stays at connecting; the mode shows its effect
  // once the GGA below brings a fix.
  Send("$GPGSA,A,2,17,28,06,,,,,,,,,,1.8,1.1,1.5");
  EXPECT_EQ(gps_.Status(), GPSPosition::kConnecting);
  Send("$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,03,1.1,59.9,M,23.7,M,,0000");
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix2D);
  // With a fix in place, a new mode changes the state at once.
  Send("$GPGSA,A,3,17,28,06,01,,,,,,,,,1.8,1.1,1.5");
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix3D);
  // An empty satellite list does not take the fix away.
  Send("$GPGSV,1,1,00");
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix3D);
  // Quality 0 ends the fix, even though the last GSA mode was 3.
  Send("$GPGGA,030720.000,,,,,0,00,99.9,,M,,M,,");
  EXPECT_EQ(gps_.Status(), GPSPosition::kConnecting);
}

// The limits are inclusive: speed up to 1000 knots, altitude from -1000 to 100000 metres. The
// decoder keeps the sentence's units; conversion comes later, in the handler.
TEST(GPSSentenceTest, ValuesAtTheLimitsAreKept) {
  EXPECT_EQ(Decode("$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,1000,181.39,311214,,,A").Speed, 1000);
  EXPECT_EQ(Decode("$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,-1000,M,23.7,M,,0000").AntennaAltitude, -1000);
  EXPECT_EQ(Decode("$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,100000,M,23.7,M,,0000").AntennaAltitude, 100000);
  // A leap second is read as second 59 of the same day.
  EXPECT_EQ(Decode("$GPRMC,235960.000,A,3747.0873,S,17518.8938,E,4.0,181.39,311214,,,A").DateTime,
            Platform::MakeDate(2014, 12, 31, 23, 59, 59));
  EXPECT_EQ(Decode("$GPGGA,235960.000,3747.0873,S,17518.8938,E,1,08,1.1,60.2,M,23.7,M,,0000").DateTime,
            Platform::MakeDate(1899, 12, 30, 23, 59, 59));
}

// Among the bad fields are latitude 91 degrees, 67 minutes, longitude 181 degrees, month 13 and
// hour 25. Every case must raise the same error number and source, whichever field is wrong.
TEST(GPSSentenceTest, MalformedFixesAreErrors) {
  for (const char* text : {
           "$GPRMC,030719.000,A,37x7.0873,S,17518.8938,E,4.0,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,Q,17518.8938,E,4.0,181.39,311214,,,A",
           "$GPRMC,030719.000,A,9147.0873,N,17518.8938,E,4.0,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3767.0873,N,17518.8938,E,4.0,181.39,311214,,,A",
           "$GPRMC,030719.000,A,,,,,4.0,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,S,18118.8938,E,4.0,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,-4,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,4.0,181.39,311314,,,A",
           "$GPRMC,250719.000,A,3747.0873,S,17518.8938,E,4.0,181.39,311214,,,A",
           "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,abc,M,23.7,M,,0000",
           // Numbers no receiver gives: they would store infinity or enter the speed average.
           "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,1e39,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,1000.5,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,nan,181.39,311214,,,A",
           "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,4.0,1e300,311214,,,A",
           "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,1e308,M,23.7,M,,0000",
           "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,100000.1,M,23.7,M,,0000",
           "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,-1000.1,M,23.7,M,,0000",
           "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,inf,M,23.7,M,,0000",
           "$GPGSV,3,3,1x",
       }) {
    SCOPED_TRACE(text);
    try {
      Decode(text);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "decoded";
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), Platform::TypeMismatch);
      EXPECT_EQ(e.Source(), "NMEAComm");
    }
  }
}
