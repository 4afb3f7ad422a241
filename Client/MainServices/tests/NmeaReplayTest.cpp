// Real receiver logs played through a socat pty pair into the client's GPS input: the test
// writes as the receiver on one end; the GPS Activate command opens the other end through
// the per-user device override, and the Qt event loop delivers the sentences.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <thread>

#include "GPSInput.h"
#include "SpeedSamples.h"
#include "TestSupport.h"

// Replays recorded NMEA logs through two linked pseudo-terminals and checks the GPS record, the
// map intervals and the console. SetUp starts socat, opens the receiver end and stores the host
// end's path as the device override, so that cmdGPSActivate_Click opens it. Play then feeds a log
// in and runs the event loop until the port's byte count has caught up, which needs an activated
// port. The remaining tests cover a receiver that vanishes, activations that fail, and the mapping
// from port numbers to device names.
extern char** environ;

using namespace NBRClient;
namespace fs = std::filesystem;

namespace {

// The log without its "#" header lines.
std::string Stream(const std::string& file) {
  // Empty lines stay in the stream, and a last line without a line feed gains one. A carriage
  // return before the line feed survives, since getline removes only the line feed.
  std::istringstream in(Testing::ReadAll(Testing::Data(file)));
  std::string line, out;
  while (std::getline(in, line))
    if (line.empty() || line[0] != '#') out += line + "\n";
  return out;
}

class NmeaReplayTest : public Testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Testing::App();
    // The flag is global, so a value left by an earlier test would otherwise carry over into this
    // one.
    g_GPSActive = false;
    // Raw mode without echo passes the bytes through unchanged; a terminal's default settings
    // would translate line ends and echo the input. The link option gives each end a known path,
    // as the device number is chosen at run time.
    const std::string receiverEnd = "pty,raw,echo=0,link=" + (folder_ / "receiver").string();
    const std::string hostEnd = "pty,raw,echo=0,link=" + (folder_ / "host").string();
    const char* argv[] = {"socat", receiverEnd.c_str(), hostEnd.c_str(), nullptr};
    ASSERT_EQ(::posix_spawnp(&socat_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // The spawn returns before socat has made its links. This waits up to 1000 x 10 ms, about 10
    // seconds, and stops as soon as both exist.
    for (int i = 0; i < 1000 && !(fs::exists(folder_ / "receiver") && fs::exists(folder_ / "host")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(folder_ / "host")) << "socat made no pty pair";
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    receiver_ = ::open((folder_ / "receiver").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(receiver_, 0);

    // The rate is configured as text. Port 3 has no effect while the device path below is set,
    // because the override wins over the port number.
    configuration_->GPSConfig->BaudRate = "4800";
    configuration_->GPSConfig->CommPort = 3;
    settings_.Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", (folder_ / "host").string());
    auto posTrack = std::make_shared<NBRMap::Map>();
    posTrack->ID = "STPosTrack";
    posTrack->DownloadInterval = 5;
    maps_->MapCollection()->Add(posTrack, "STPosTrack");
    // The queue gets its own copy, so a test can tell whether both the map and its queue entry had
    // their interval changed.
    queue_->Add(std::make_shared<NBRMap::Map>(*posTrack), "STPosTrack");
  }

  void TearDown() override {
    // The input goes before the objects it was built from, and the port closes before socat ends,
    // so that tear-down does not look like an unplugged receiver. This also runs after a failed
    // SetUp, hence the checks on receiver_ and socat_.
    input_.reset();
    port_.ClosePort();
    if (receiver_ >= 0) ::close(receiver_);
    if (socat_ > 0) {
      ::kill(socat_, SIGTERM);
      ::waitpid(socat_, nullptr, 0);
    }
    ConsoleTest::TearDown();
  }

  // Writes as the receiver, one line at a time, and runs the event loop until the port has
  // taken everything; calls `after` once per line with the record as that line left it.
  template <typename After>
  void Play(const std::string& stream, After after) {
    // Counting starts from what the port has already read, so a second log can follow on the same
    // open port.
    std::uint64_t written = port_.BytesRead();
    std::istringstream in(stream);
    std::string line;
    while (std::getline(in, line)) {
      line += "\n";
      ASSERT_EQ(::write(receiver_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      written += line.size();
      // The count restarts for each line. 20000 rounds with a sleep of at least 200 microseconds
      // allow 4 seconds or more before the line counts as lost.
      for (int idle = 0; port_.BytesRead() < written; ++idle) {
        ASSERT_LT(idle, 20000) << "the port never got the input";
        Testing::App().processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      after(line);
    }
  }

  pid_t socat_ = 0;
  int receiver_ = -1;
  Platform::MemorySettingsStore settings_;
  std::shared_ptr<NBRConfig::ConfigurationManager> configuration_ = std::make_shared<NBRConfig::ConfigurationManager>();
  std::shared_ptr<NBRMap::MapManager> maps_ = std::make_shared<NBRMap::MapManager>();
  std::shared_ptr<NBRDownload::QueueManager> queue_ = std::make_shared<NBRDownload::QueueManager>();
  GPSPosition gps_;
  NMEAComm port_{settings_};
  // Holds the state GPSInput reads and sets through its two callbacks: 1 after an activation, 0
  // after a deactivation or a failure.
  std::int32_t command_ = 0;
  // Members are built in the order they are declared, so this must stay below everything it is
  // given. The pointer lets TearDown destroy it early.
  std::unique_ptr<GPSInput> input_ = std::make_unique<GPSInput>(GPSInput::Peers{
      gps_, port_, settings_, configuration_, maps_, queue_,
      {[this] { return command_; }, [this](std::int32_t s) { command_ = s; }}});
};

}  // namespace

TEST_F(NmeaReplayTest, ReceiverWithAFix) {
  input_->cmdGPSActivate_Click();
  ASSERT_TRUE(port_.IsOpen()) << ConsoleText();
  EXPECT_EQ(command_, 1);
  EXPECT_TRUE(g_GPSActive);
  EXPECT_EQ(port_.BaudRate(), NMEAComm::Baud4800);
  EXPECT_EQ(gps_.Status(), GPSPosition::kConnecting);
  EXPECT_NE(ConsoleText().find("\r\n Activating GPS...\r\n Activation complete.\r\n "), std::string::npos);
  // SetUp stored 5; activation shortens both copies to 2.
  EXPECT_EQ(maps_->MapCollection()->Item("STPosTrack")->DownloadInterval, 2);
  EXPECT_EQ(queue_->Item("STPosTrack")->DownloadInterval, 2);

  Play(Stream("bu353s4.log"), [](const std::string&) {});
  // The last fix of the log: RMC 030743.000 and the GGA after it.
  EXPECT_NEAR(gps_.latitude(), -(37 + 47.0877 / 60), 1e-9);
  // NMEA gives degrees and minutes: 18.8941 / 60 is about 0.3149, so the longitude is about
  // 175.3149. South and west come out negative, as in the latitude above.
  EXPECT_NEAR(gps_.longitude(), 175 + 18.8941 / 60, 1e-9);
  EXPECT_DOUBLE_EQ(gps_.Altitude(), 60.2 * GPSInput::kMetresToFeet);
  EXPECT_EQ(gps_.Speed(), 0);
  EXPECT_FLOAT_EQ(gps_.Direction(), 181.39F);
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix3D);
  EXPECT_EQ(gps_.SatellitesInView(), 12);
  // The average takes in more than the last sentence: it is above zero although the last speed is
  // 0.
  EXPECT_GT(Util::GetGPSAverageSpeed(gps_), 0);
  EXPECT_LT(Util::GetGPSAverageSpeed(gps_), 1.5);

  // The same handler switches off when the GPS is on. The position is cleared and the interval
  // goes back to 5.
  input_->cmdGPSActivate_Click();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(g_GPSActive);
  EXPECT_EQ(command_, 0);
  EXPECT_EQ(gps_.Status(), GPSPosition::kInactive);
  EXPECT_EQ(gps_.latitude(), 0);
  EXPECT_EQ(maps_->MapCollection()->Item("STPosTrack")->DownloadInterval, 5);
  EXPECT_NE(ConsoleText().find("\r\n Deactivating GPS...\r\n Deactivation complete.\r\n "), std::string::npos);
}

TEST_F(NmeaReplayTest, VoidFixesGiveNoPosition) {
  configuration_->GPSConfig->BaudRate = "9600";
  input_->cmdGPSActivate_Click();
  ASSERT_TRUE(port_.IsOpen()) << ConsoleText();
  EXPECT_EQ(port_.BaudRate(), NMEAComm::Baud9600);
  // The Garmin sends void RMC and GLL and simulator-quality GGA with real-looking positions.
  Play(Stream("GPSmap-76S.log"), [&](const std::string& line) {
    // Checked after each line, so a position that appears for just one sentence fails too.
    EXPECT_EQ(gps_.latitude(), 0) << line;
    EXPECT_EQ(gps_.longitude(), 0) << line;
    EXPECT_EQ(gps_.Status(), GPSPosition::kConnecting) << line;
  });
  EXPECT_EQ(gps_.Speed(), 0);
  // The satellite count is taken even though no position is accepted.
  EXPECT_GT(gps_.SatellitesInView(), 0);

  // The Haicom starts void, then finds its fix and walks.
  bool sawFix = false;
  Play(Stream("haicom-305N.log"), [&](const std::string& line) {
    // Only void sentences before the first fix are held to zero; after it the record may still
    // carry an earlier position.
    if (line.find("RMC") != std::string::npos && line.find(",V,") != std::string::npos && !sawFix) {
      EXPECT_EQ(gps_.latitude(), 0) << line;
    }
    if (gps_.latitude() != 0) sawFix = true;
  });
  EXPECT_TRUE(sawFix);
  // The log's last fix: RMC 095415.787.
  EXPECT_NEAR(gps_.latitude(), -(27 + 12.6404 / 60), 1e-9) << ConsoleText();
  EXPECT_NEAR(gps_.longitude(), 153 + 3.1200 / 60, 1e-9);
  // The expected speed is worked out in double and then narrowed, to compare at float precision.
  EXPECT_FLOAT_EQ(gps_.Speed(), static_cast<float>(2.11 * GPSInput::kKnotsToMph));
  EXPECT_FLOAT_EQ(gps_.Direction(), 96.86F);
  EXPECT_DOUBLE_EQ(gps_.Altitude(), 3.5 * GPSInput::kMetresToFeet);
  EXPECT_EQ(gps_.Status(), GPSPosition::kFix3D);
}

TEST_F(NmeaReplayTest, AnUnpluggedReceiverSwitchesTheGPSOffAndCostsNoCpu) {
  int deactivated = 0;
  // Counts the calls, so that a deactivation announced twice fails as well.
  gps_.OnDeactivate.Connect([&deactivated] { ++deactivated; });
  input_->cmdGPSActivate_Click();
  ASSERT_TRUE(port_.IsOpen()) << ConsoleText();
  Play(Stream("bu353s4.log"), [](const std::string&) {});
  ASSERT_EQ(gps_.Status(), GPSPosition::kFix3D);

  // The receiver goes away: both ends of the pair close.
  ::kill(socat_, SIGKILL);
  ::waitpid(socat_, nullptr, 0);
  // The process has already been waited for. Zero keeps TearDown from signalling a process number
  // that may by then belong to another process.
  socat_ = 0;
  const auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const double before = cpu();
  QEventLoop loop;
  // The hang-up is noticed only while the loop runs. A loop woken without pause would use close to
  // 2 seconds of processor time here, far above the 0.3 allowed.
  QTimer::singleShot(2000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_LT(cpu() - before, 0.3) << "the event loop spins on the hung-up device";

  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(g_GPSActive);
  EXPECT_EQ(command_, 0);
  EXPECT_EQ(deactivated, 1);
  EXPECT_EQ(gps_.Status(), GPSPosition::kInactive) << "the last fix is not shown as current";
  EXPECT_NE(ConsoleText().find("The GPS device was disconnected."), std::string::npos) << ConsoleText();
}

TEST_F(NmeaReplayTest, FailedActivationLeavesTheReceiverOff) {
  struct Case {
    const char* name;
    const char* baudRate;
    const char* device;  // the per-user override; "" for the table
    std::int16_t port;
    int number;
  } const cases[] = {
      {"baud rate not a number", "fast", nullptr, 3, Platform::TypeMismatch},
      {"no such device", "4800", "/nonexistent/tty", 3, NMEAComm::kDeviceNotAvailable},
      {"port number outside the table", "4800", "", 40, NMEAComm::kInvalidPortNumber},
  };
  // The cases share one settings store and one console. The first has a null device and so keeps
  // the working path from SetUp, which shows that the baud rate alone makes it fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configuration_->GPSConfig->BaudRate = c.baudRate;
    configuration_->GPSConfig->CommPort = c.port;
    if (c.device) settings_.Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", c.device);
    std::string events;
    gps_.OnActivate.Connect([&] { events += "A"; });
    gps_.OnDeactivate.Connect([&] { events += "D"; });
    input_->cmdGPSActivate_Click();
    EXPECT_EQ(command_, 0);
    EXPECT_FALSE(g_GPSActive);
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_FALSE(gps_.Active());
    EXPECT_EQ(gps_.Status(), GPSPosition::kError);
    EXPECT_EQ(gps_.Description(), "Error accessing device");
    // Map windows that were told of the activation are told of its end.
    EXPECT_TRUE(events.empty() || events == "AD") << events;
    const std::string error = " *** GPS Activate error [" + std::to_string(c.number) + "]: ";
    EXPECT_NE(ConsoleText().find(error), std::string::npos) << ConsoleText();
    EXPECT_NE(ConsoleText().rfind("GPS device not detected. Please make sure the device is outputting in NMEA mode.."),
              std::string::npos);
    // The handlers refer to this round's `events`, which is gone in the next round.
    gps_.OnActivate.DisconnectAll();
    gps_.OnDeactivate.DisconnectAll();
  }
  // The next click tries again, and works.
  configuration_->GPSConfig->BaudRate = "4800";
  // The last case changed the override, so the working path must be put back. The port number
  // stays at 40 and does no harm, as the override comes first.
  settings_.Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", (folder_ / "host").string());
  input_->cmdGPSActivate_Click();
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(command_, 1);
}

TEST(NMEACommTest, PortNumbersNameDevices) {
  Platform::MemorySettingsStore settings;
  EXPECT_EQ(NMEAComm::DeviceForPort(1, settings), "/dev/ttyUSB0");
  EXPECT_EQ(NMEAComm::DeviceForPort(9, settings), "/dev/ttyACM0");
  EXPECT_EQ(NMEAComm::DeviceForPort(32, settings), "/dev/ttyS15");
  EXPECT_EQ(NMEAComm::DeviceForPort(0, settings), "");
  settings.Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", "/dev/rfcomm0");
  EXPECT_EQ(NMEAComm::DeviceForPort(1, settings), "/dev/rfcomm0");
}
