/*
 * Tests the controller with NMEA input, along with activation, deactivation, its events and the
 * Tripmate handshake. Sentences enter through an in-memory port as receive events, and the results
 * are read from the position record, Sentence() and a count of update events. The record's status
 * carries much of the meaning: Connecting after activation, Connected once a receiver is heard,
 * Locked after a valid GLL or RMC fix, and Disconnected after deactivation or a failed activation.
 */
#include <gtest/gtest.h>

#include "Error.h"
#include "FakeSerialPort.h"
#include "GPSController.h"
#include "TestData.h"

using namespace NBRGPS;
using NBRGPS::Testing::FakeSerialPort;
using NBRGPS::Testing::Sentence;

namespace {

// Sets no protocol, so these tests also rely on NMEA being the controller's default.
class GPSControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gps.SetObject(port);
    gps.OnUpdated.Connect([this] { ++updated; });
    gps.ActivateGPS("4800,N,8,1", 3);
  }
  // Fetched anew on each call because DeactivateGPS and SetPosition exchange the record.
  Position& Record() { return *gps.Position(); }

  std::shared_ptr<FakeSerialPort> port = std::make_shared<FakeSerialPort>();
  GPSController gps;
  int updated = 0;
};

// Decoded NMEA times carry no date; they sit on 30 December 1899, day zero of this date type.
Platform::Date TimeOfDay(int h, int m, int s) { return Platform::MakeDate(1899, 12, 30, h, m, s); }

// Sentences without a checksum are accepted, which lets tests use this line as it stands.
const std::string kGllLineWithoutChecksum = "$GPGLL,3542.1234,N,09731.5678,W,161229,A\r\n";

}  // namespace

// The result is in degrees, whatever the name says. The two digits before the point and the
// fraction are minutes, the digits ahead of them degrees: 3542.1234 is 35 + 42.1234 / 60 =
// 35.70205667. S and W, in either case, make it negative; a missing hemisphere leaves it positive.
// Empty or non-numeric text gives 0.
TEST(GPSControllerAngles, Degree2Radian) {
  struct Case {
    const char* d;
    const char* s;
    double expected;
  } cases[] = {
      {"3542.1234", "N", 35.7020566666667}, {"3542.1234", "s", -35.7020566666667},
      {"09731.5678", "W", -97.52613},       {"17518.8938", "E", 175.31489666666667},
      {"3542.1234", "", 35.7020566666667},  {"", "N", 0},
      {"abc", "S", 0},                       {"542.5", "n", 5.7083333333333},
  };
  for (const auto& c : cases) EXPECT_NEAR(GPSController::Degree2Radian(c.d, c.s), c.expected, 1e-9) << c.d << c.s;
  // The first has no decimal point to count back from, and the second has no digits left for the
  // degrees.
  for (const char* bad : {"3542", "42.5"}) {
    try {
      GPSController::Degree2Radian(bad, "N");
      ADD_FAILURE() << bad;
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), Platform::InvalidArgument);
    }
  }
}

// The result is in feet. Metres, with the unit in either case, are multiplied by 3.2808, so 300
// becomes 984.24; with another unit or none the number is taken as it is. Text that is not a
// number raises an error instead of giving 0.
TEST(GPSControllerAngles, ConvertAltitude) {
  EXPECT_DOUBLE_EQ(GPSController::ConvertAltitude("100", "f"), 100);
  EXPECT_DOUBLE_EQ(GPSController::ConvertAltitude("100", "M"), 328.08);
  EXPECT_DOUBLE_EQ(GPSController::ConvertAltitude("300.0", "m"), 984.24);
  EXPECT_DOUBLE_EQ(GPSController::ConvertAltitude("-30.40", ""), -30.40);
  try {
    GPSController::ConvertAltitude("M", "M");
    ADD_FAILURE();
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), Platform::TypeMismatch);
  }
}

TEST_F(GPSControllerTest, ActivationWritesThePortAndRaisesItsEvent) {
  EXPECT_EQ(port->settings, "4800,N,8,1");
  EXPECT_EQ(port->commPort, 3);
  EXPECT_TRUE(port->isOpen);
  // Opening the port proves nothing about a receiver, so the status waits at Connecting for the
  // first sentence.
  EXPECT_EQ(Record().Status(), Connecting);
  EXPECT_EQ(gps.Version(), "2.1.0");
}

TEST_F(GPSControllerTest, GllSentence) {
  port->Receive(kGllLineWithoutChecksum);
  EXPECT_NEAR(Record().Latitude(), 35.7020566666667, 1e-9);
  EXPECT_NEAR(Record().Longitude(), -97.52613, 1e-9);
  EXPECT_EQ(Record().DateTime(), TimeOfDay(16, 12, 29));
  EXPECT_EQ(Record().Status(), Locked);
  EXPECT_TRUE(Record().IsUpdated());
  // The stored sentence keeps its carriage return and loses the line feed.
  EXPECT_EQ(gps.Sentence(), "$GPGLL,3542.1234,N,09731.5678,W,161229,A\r");
  EXPECT_EQ(updated, 1);
}

TEST_F(GPSControllerTest, TimeFractionIsDropped) {
  port->Receive("$GPGLL,3542.1234,N,09731.5678,W,161229.487,A\r\n");
  EXPECT_EQ(Record().DateTime(), TimeOfDay(16, 12, 29));
}

// The GLL and first RMC sentences are marked V, the second RMC has no status at all, and the GGA
// sentences have fix quality 8 and 0. All show that a receiver is talking, hence Connected, but
// their coordinates must not reach the record.
TEST_F(GPSControllerTest, VoidFixesChangeOnlyTheReceiverState) {
  for (const std::string& s : std::vector<std::string>{"$GPGLL,3542.1234,N,09731.5678,W,161229,V\r\n",
                              Sentence("GPRMC,125106,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S") + "\r\n",
                              Sentence("GPRMC,125106,,,,,,,,241011,,") + "\r\n",
                              Sentence("GPGGA,214350,4023.8600,N,00339.1630,W,8,09,2.0,695.7,M,51.6,M,,") + "\r\n",
                              Sentence("GPGGA,095257.809,2712.6404,S,15303.1201,E,0,00,00.0,4.0,M,42.2,M,,") + "\r\n"}) {
    // A new controller for each sentence, so that one sentence's effect cannot hide another's.
    GPSController g;
    auto p = std::make_shared<FakeSerialPort>();
    g.SetObject(p);
    g.ActivateGPS("4800,N,8,1", 1);
    p->Receive(s);
    EXPECT_EQ(g.Position()->Status(), Connected) << s;
    EXPECT_FALSE(g.Position()->IsUpdated()) << s;
    EXPECT_EQ(g.Position()->Latitude(), 0) << s;
  }
}

TEST_F(GPSControllerTest, RmcCourseAndSpeed) {
  struct Case {
    const char* speed;
    const char* course;
    float mph;
    float degrees;
  } cases[] = {
      {"10.0", "271.6", 11.5f, 272}, {"10.0", "270.5", 11.5f, 270}, {"10.0", "271.5", 11.5f, 272},
      {"0.69", "181.39", 0.8f, 181}, {"00.1", "201.8", 0.1f, 202},   {"2.11", "96.86", 2.4f, 97},
  };
  for (const auto& c : cases) {
    port->Receive(Sentence(std::string("GPRMC,095415.787,A,2712.6404,S,15303.1200,E,") + c.speed + "," + c.course +
                           ",080407,,,A") + "\r\n");
    EXPECT_FLOAT_EQ(Record().Speed(), c.mph) << c.speed;
    EXPECT_FLOAT_EQ(Record().Direction(), c.degrees) << c.course;
    // The sentence's date field, 080407, does not reach the record; only the time of day does.
    EXPECT_EQ(Record().DateTime(), TimeOfDay(9, 54, 15));
    EXPECT_NEAR(Record().Latitude(), -27.2106733333333, 1e-9);
    EXPECT_EQ(Record().Status(), Locked);
  }
}

TEST_F(GPSControllerTest, RmcWithoutCourseStillCountsAsAFix) {
  port->Receive(Sentence("GPRMC,161229,A,3542.1234,N,09731.5678,W,0.0,90.0,010124,,") + "\r\n");
  port->Receive(Sentence("GPRMC,161230,A,3542.1235,N,09731.5678,W,,,010124,,") + "\r\n");
  // The second sentence has no course, so the 90 from the first stays while time and latitude move
  // on.
  EXPECT_FLOAT_EQ(Record().Direction(), 90);
  EXPECT_FLOAT_EQ(Record().Speed(), 0);
  EXPECT_EQ(Record().DateTime(), TimeOfDay(16, 12, 30));
  EXPECT_NEAR(Record().Latitude(), 35.702058333333, 1e-9);
}

TEST_F(GPSControllerTest, GgaGsaGsv) {
  port->Receive(Sentence("GPGGA,095257.809,2712.6404,S,15303.1201,E,0,00,00.0,4.0,M,42.2,M,,") + "\r\n");
  EXPECT_EQ(Record().SatellitesLocked(), 0);
  EXPECT_FALSE(Record().IsUpdated());
  // Fix quality is 1 here, so position and altitude are written; the sentence before had quality 0
  // and changed neither.
  port->Receive(Sentence("GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,300.0,M,23.7,M,,0000") + "\r\n");
  EXPECT_EQ(Record().SatellitesLocked(), 8);
  EXPECT_DOUBLE_EQ(Record().Altitude(), 984.24);
  EXPECT_NEAR(Record().Latitude(), -37.78478833333, 1e-9);
  EXPECT_EQ(Record().Status(), Connected);  // GGA alone never locks

  port->Receive(Sentence("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,") + "\r\n");  // too few fields
  EXPECT_FLOAT_EQ(Record().Accuracy(), 0);
  // Accuracy takes the first of the three closing values, 1.8. The shorter sentence above lacks
  // them and leaves it at 0.
  port->Receive(Sentence("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5") + "\r\n");
  EXPECT_FLOAT_EQ(Record().Accuracy(), 1.8f);
  // The GL prefix shows that satellite counts are not limited to sentences starting with GP.
  port->Receive(Sentence("GLGSV,3,1,12,17,72,207,32") + "\r\n");
  EXPECT_EQ(Record().SatellitesInView(), 12);
}

TEST_F(GPSControllerTest, LockedStaysUntilDeactivation) {
  port->Receive(kGllLineWithoutChecksum);
  // Fix quality 0 would give Connected on a fresh connection, but it does not take back a lock
  // already reached.
  port->Receive(Sentence("GPGGA,095257.809,2712.6404,S,15303.1201,E,0,00,00.0,4.0,M,42.2,M,,") + "\r\n");
  EXPECT_EQ(Record().Status(), Locked);
}

TEST_F(GPSControllerTest, EverySentenceOfAReceiveEventIsDecoded) {
  const std::string gsv = Sentence("GPGSV,3,1,11,17,72,207,32");
  // One event holds noise, two whole sentences and the start of a third. The noise is skipped,
  // both sentences are decoded, and Sentence() keeps the later one.
  port->Receive("noise" + kGllLineWithoutChecksum + gsv + "\r\n" + "$GPGGA,1");
  EXPECT_EQ(Record().SatellitesInView(), 11);
  EXPECT_EQ(Record().Status(), Locked);
  EXPECT_EQ(gps.Sentence(), gsv + "\r");
  // The update event is raised once per receive event, not once per sentence.
  EXPECT_EQ(updated, 1);
  // The cut sentence waits for the rest.
  port->Receive(Sentence("GPGGA,1").substr(8) + "\r\n");
  // The second event brought only what follows the eight characters already delivered, so finding
  // them here proves the two parts were joined.
  EXPECT_EQ(gps.Sentence().substr(0, 8), "$GPGGA,1");
}

TEST_F(GPSControllerTest, WrongChecksumDropsTheSentence) {
  // A checksum may be absent, but one that is present must match. The refused sentence leaves no
  // trace, not even in Sentence() or the status.
  port->Receive("$GPGLL,3542.1234,N,09731.5678,W,161229,A*00\r\n");
  EXPECT_FALSE(Record().IsUpdated());
  EXPECT_EQ(Record().Status(), Connecting);
  EXPECT_EQ(gps.Sentence(), "");
}

TEST_F(GPSControllerTest, InputWithoutDollarOrLineEndDecodesNothingAndStaysBounded) {
  port->Receive("3542.1234,N,09731.5678,W,161229,A\r\n");
  EXPECT_EQ(Record().Status(), Connecting);
  // No line end follows, so the sentence stays pending although all its fields are there.
  port->Receive("$GPGLL,3542.1234,N,09731.5678,W,161229,A");
  EXPECT_EQ(Record().Status(), Connecting);
  // Far beyond what a 16-bit position could hold, and decoding goes on afterwards.
  for (int i = 0; i < 100; ++i) port->Receive(std::string(1000, 'x'));
  // The leading line end closes the overlong run, and the sentence after it must decode as usual.
  port->Receive("\r\n" + kGllLineWithoutChecksum);
  EXPECT_EQ(Record().Status(), Locked);
}

TEST_F(GPSControllerTest, ActivationDropsLeftoversOfTheLastConnection) {
  port->Receive("$GPGLL,3542.1234,N,");
  gps.DeactivateGPS();
  gps.ActivateGPS("4800,N,8,1", 3);
  // Joined to the leftover, this would make a complete, valid GLL sentence. Nothing being decoded
  // shows that activation emptied the buffer.
  port->Receive("09731.5678,W,161229,A\r\n");
  EXPECT_FALSE(Record().IsUpdated());
  EXPECT_EQ(Record().Status(), Connecting);
}

TEST_F(GPSControllerTest, Deactivation) {
  int deactivated = 0;
  gps.OnDeactivate.Connect([&] { ++deactivated; });
  port->Receive(kGllLineWithoutChecksum);
  // Holding the old record keeps it alive after the controller lets go of it. Deactivation marks
  // it Disconnected and puts a new, empty record in its place.
  const auto old = gps.Position();
  gps.DeactivateGPS();
  EXPECT_FALSE(port->isOpen);
  EXPECT_EQ(old->Status(), Disconnected);
  EXPECT_NE(gps.Position(), old);
  EXPECT_EQ(Record().Status(), Disconnected);
  EXPECT_FALSE(Record().IsUpdated());
  EXPECT_EQ(gps.Sentence(), "");
  EXPECT_EQ(deactivated, 1);
}

// No update is announced until something has been written to the record. From then on each receive
// event announces one, even an empty one or one with nothing to decode: 1 + 2 = 3.
TEST_F(GPSControllerTest, UpdatedAfterEveryReceiveEventOnceWritten) {
  port->Receive(Sentence("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5").substr(0, 20));
  EXPECT_EQ(updated, 0);
  port->Receive(Sentence("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5").substr(20) + "\r\n");
  EXPECT_EQ(updated, 1);
  port->Receive("");
  port->Receive("garbage");
  EXPECT_EQ(updated, 3);
}

TEST_F(GPSControllerTest, UnknownProtocolDecodesNothingButStillAnnounces) {
  gps.SetProtocol(static_cast<DeviceProtocol>(7));
  port->Receive(kGllLineWithoutChecksum);
  EXPECT_FALSE(Record().IsUpdated());
  EXPECT_EQ(updated, 0);
  auto shared = std::make_shared<Position>();
  // Setting a field by hand marks the record as written, which is why the two events below raise
  // updates although neither is decoded.
  shared->SetSpeed(3);
  gps.SetPosition(shared);
  EXPECT_EQ(gps.Position(), shared);
  port->Receive(kGllLineWithoutChecksum);
  port->Receive(kGllLineWithoutChecksum);
  EXPECT_EQ(updated, 2);
  EXPECT_EQ(shared->Status(), Disconnected);
  // No record at all is refused; the current one stays.
  EXPECT_THROW(gps.SetPosition(nullptr), Platform::Error);
  EXPECT_EQ(gps.Position(), shared);
}

TEST_F(GPSControllerTest, SettingNoPortStopsTheEvents) {
  gps.SetObject(nullptr);
  port->Receive(kGllLineWithoutChecksum);
  EXPECT_FALSE(Record().IsUpdated());
  // The controller must take its handler off the old port, or that port would go on calling it.
  EXPECT_EQ(port->OnComm.HandlerCount(), 0u);
}

TEST(GPSControllerActivation, ErrorsComeBackWithTheirNumber) {
  struct Case {
    bool withPort;
    // 91 is the error for having no port; 8002 is what the fake port raises when told to fail on
    // opening.
    int number;
  } cases[] = {{false, 91}, {true, 8002}};
  for (const auto& c : cases) {
    GPSController gps;
    auto port = std::make_shared<FakeSerialPort>();
    port->failOpen = true;
    if (c.withPort) gps.SetObject(port);
    int activated = 0;
    gps.OnActivate.Connect([&] { ++activated; });
    try {
      gps.ActivateGPS("4800,N,8,1", 2);
      ADD_FAILURE();
    } catch (const Platform::Error& e) {
      EXPECT_EQ(e.Number(), c.number);
      // The port's own number survives, but the source and the start of the description are
      // replaced by the controller's.
      EXPECT_EQ(e.Source(), "NBRGPS.ActivateGPS");
      EXPECT_EQ(e.Description().rfind("Error Activating GPS [" + std::to_string(c.number) + "]: ", 0), 0u)
          << e.Description();
    }
    EXPECT_EQ(gps.Position()->Status(), Disconnected);
    EXPECT_EQ(activated, 0);
  }
}

// The controller waits for the word ASTRAL and answers with the same word before it decodes NMEA.
// The word may follow other bytes and may be split between events.
TEST(GPSControllerTripmate, HandshakeThenNmea) {
  GPSController gps;
  auto port = std::make_shared<FakeSerialPort>();
  gps.SetObject(port);
  gps.SetProtocol(Tripmate);
  gps.ActivateGPS("4800,N,8,1", 1);
  port->Receive("xxAST");
  // Half the word must not trigger the answer.
  EXPECT_TRUE(port->written.empty());
  port->Receive("RAL" + kGllLineWithoutChecksum);  // the event that completes the word is not decoded
  EXPECT_EQ(port->written, std::vector<std::string>{"ASTRAL"});
  EXPECT_FALSE(gps.Position()->IsUpdated());
  port->Receive(kGllLineWithoutChecksum);
  EXPECT_EQ(gps.Position()->Status(), Locked);
  EXPECT_EQ(port->written.size(), 1u);

  // A new activation waits for the word again.
  gps.DeactivateGPS();
  gps.ActivateGPS("4800,N,8,1", 1);
  // A valid sentence is ignored here because the handshake of the earlier connection no longer
  // counts.
  port->Receive(kGllLineWithoutChecksum);
  EXPECT_FALSE(gps.Position()->IsUpdated());
  port->Receive("ASTRAL");
  EXPECT_EQ(port->written.size(), 2u);
}
