// Replays real receiver logs through a socat pty pair into the controller on a termios
// port: the test writes as the receiver on one end, the controller reads the other end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <ctime>

#include "BinaryLogFixes.h"
#include "Error.h"
#include "GPSController.h"
#include "TermiosSerialPort.h"
#include "TestData.h"

extern char** environ;

using namespace NBRGPS;
namespace fs = std::filesystem;

namespace {

// Counts what the controller takes from the port, so the test knows when a piece it wrote
// has been read, whatever the pieces the driver delivers it in.
class CountingPort final : public SerialPort {
 public:
  explicit CountingPort(std::shared_ptr<TermiosSerialPort> inner) : inner_(std::move(inner)) {
    inner_->OnComm.Connect([this] { OnComm.Raise(); });
  }
  void SetSettings(const std::string& s) override { inner_->SetSettings(s); }
  std::string Settings() const override { return inner_->Settings(); }
  void SetCommPort(std::int16_t p) override { inner_->SetCommPort(p); }
  std::int16_t CommPort() const override { return inner_->CommPort(); }
  void SetPortOpen(bool open) override { inner_->SetPortOpen(open); }
  bool PortOpen() const override { return inner_->PortOpen(); }
  std::string Input() override {
    std::string in = inner_->Input();
    taken += in.size();
    return in;
  }
  void Output(std::string_view bytes) override { inner_->Output(bytes); }

  std::size_t taken = 0;

 private:
  std::shared_ptr<TermiosSerialPort> inner_;
};

class SerialReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nbrgps-replay-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::string receiverEnd = "pty,raw,echo=0,b4800,link=" + (dir_ / "receiver").string();
    const std::string hostEnd = "pty,raw,echo=0,b4800,link=" + (dir_ / "host").string();
    const char* argv[] = {"socat", receiverEnd.c_str(), hostEnd.c_str(), nullptr};
    ASSERT_EQ(::posix_spawnp(&socat_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Wait for socat to make both links (no time limit is asserted, only a bound on waiting).
    for (int i = 0; i < 1000 && !(fs::exists(dir_ / "receiver") && fs::exists(dir_ / "host")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir_ / "host")) << "socat made no pty pair";

    receiver_ = ::open((dir_ / "receiver").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(receiver_, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(receiver_, &tio), 0);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B4800);
    ::cfsetospeed(&tio, B4800);
    ASSERT_EQ(::tcsetattr(receiver_, TCSANOW, &tio), 0);

    termios_ = std::make_shared<TermiosSerialPort>();
    termios_->SetDevicePath((dir_ / "host").string());
    port_ = std::make_shared<CountingPort>(termios_);
    gps_.SetObject(port_);
  }

  void TearDown() override {
    if (receiver_ >= 0) ::close(receiver_);
    gps_.SetObject(nullptr);
    termios_.reset();
    if (socat_ > 0) {
      ::kill(socat_, SIGTERM);
      ::waitpid(socat_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void Activate(DeviceProtocol protocol) {
    gps_.SetProtocol(protocol);
    gps_.ActivateGPS("4800,N,8,1", 1);
    termios speed{};
    ASSERT_EQ(::tcgetattr(termios_->FileDescriptor(), &speed), 0);
    ASSERT_EQ(::cfgetispeed(&speed), static_cast<speed_t>(B4800));
  }

  // Writes one piece as the receiver and runs the host's loop until the controller has
  // taken all of it.
  void Send(std::string_view piece) {
    written_ += piece.size();
    while (!piece.empty()) {
      const ssize_t n = ::write(receiver_, piece.data(), piece.size());
      ASSERT_GT(n, 0);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    int idle = 0;
    while (port_->taken < written_) {
      termios_->ProcessEvents(1000);
      // Events are read on this thread; give up only after a long silence.
      if (port_->taken < written_) {
        ASSERT_LT(++idle, 60) << "the controller never got the input";
      }
    }
  }

  // What the controller wrote back to the receiver.
  std::string ReadBack(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{receiver_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      char buffer[64];
      const ssize_t n = ::read(receiver_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  fs::path dir_;
  pid_t socat_ = 0;
  int receiver_ = -1;
  std::shared_ptr<TermiosSerialPort> termios_;
  std::shared_ptr<CountingPort> port_;
  GPSController gps_;
  std::size_t written_ = 0;
};

// The pieces a log is written in: one line each, or the marked write boundaries.
std::vector<std::string> Pieces(const std::string& log, bool cookies) {
  std::vector<std::string> pieces;
  std::string current;
  for (const char c : log) {
    if (cookies && c == '|') {
      pieces.push_back(std::exchange(current, {}));
      continue;
    }
    current += c;
    if (c == '\n') pieces.push_back(std::exchange(current, {}));
  }
  if (!current.empty()) pieces.push_back(current);
  return pieces;
}

struct Fix {
  double latitude, longitude;
};

struct LogCase {
  const char* file;
  int fixes;  // position sentences with a valid fix
  Fix first, last;
};

// Positions as the logs give them (ddmm.mmmm converted by hand to degrees).
const LogCase kLogs[] = {
    {"bu353s4.log", 50, {-(37 + 47.0873 / 60), 175 + 18.8938 / 60}, {-(37 + 47.0877 / 60), 175 + 18.8941 / 60}},
    {"bu353-glonass.log", 17, {55 + 41.1955 / 60, 37 + 37.2872 / 60}, {55 + 41.1973 / 60, 37 + 37.2934 / 60}},
    {"haicom-305N.log", 136, {-(27 + 12.6520 / 60), 153 + 3.1397 / 60}, {-(27 + 12.6404 / 60), 153 + 3.1200 / 60}},
    {"GPSmap-76S.log", 0, {}, {}},
    {"garmin-geko201.log", 0, {}, {}},
    {"tcp-torture.log", 2, {20 + 37.72792 / 60, -(87 + 4.08478 / 60)}, {20 + 37.7279 / 60, -(87 + 4.0848 / 60)}},
};

}  // namespace

TEST_F(SerialReplayTest, NmeaLogs) {
  for (const LogCase& c : kLogs) {
    SCOPED_TRACE(c.file);
    Activate(NMEA);
    int fixes = 0;
    std::optional<Fix> first, last;
    const std::string log = Testing::LoadLog(c.file);
    for (const std::string& piece : Pieces(log, std::string(c.file) == "tcp-torture.log")) {
      // A fresh record per piece shows what that piece alone wrote.
      auto record = std::make_shared<Position>();
      record->SetStatus(Connected);
      gps_.SetPosition(record);
      Send(piece);
      if (record->Latitude() != 0 || record->Longitude() != 0) {
        ++fixes;
        if (!first) first = Fix{record->Latitude(), record->Longitude()};
        last = Fix{record->Latitude(), record->Longitude()};
        if (record->Status() != Locked) {
          EXPECT_NE(gps_.Sentence().find("GGA,"), std::string::npos);
        }
      }
    }
    EXPECT_EQ(fixes, c.fixes);
    if (c.fixes > 0) {
      ASSERT_TRUE(first && last);
      EXPECT_NEAR(first->latitude, c.first.latitude, 1e-9);
      EXPECT_NEAR(first->longitude, c.first.longitude, 1e-9);
      EXPECT_NEAR(last->latitude, c.last.latitude, 1e-9);
      EXPECT_NEAR(last->longitude, c.last.longitude, 1e-9);
    }
    gps_.DeactivateGPS();
  }
}

TEST_F(SerialReplayTest, TripmateHandshakeThenLog) {
  Activate(Tripmate);
  Send("\r\nASTR");
  Send("AL\r\n");
  EXPECT_EQ(ReadBack(6), "ASTRAL");
  Send(Testing::LoadLog("bu353-glonass.log"));
  const Position& p = *gps_.Position();
  EXPECT_EQ(p.Status(), Locked);
  EXPECT_NEAR(p.Latitude(), 55 + 41.1973 / 60, 1e-9);
  EXPECT_NEAR(p.Longitude(), 37 + 37.2934 / 60, 1e-9);
  EXPECT_EQ(p.DateTime(), Platform::MakeDate(1899, 12, 30, 8, 14, 19));
  EXPECT_NEAR(p.Altitude(), 66.2 * 3.2808, 1e-9);
}

TEST_F(SerialReplayTest, EarthmateLog) {
  Activate(Earthmate);
  const std::string log = Testing::LoadLog("zodiac.log");
  Testing::BinaryLogFixes fixes;
  // Pieces shorter than the shortest message, so no piece completes two position messages.
  for (std::size_t at = 0; at < log.size(); at += 37) {
    auto record = std::make_shared<Position>();
    gps_.SetPosition(record);
    Send(std::string_view(log).substr(at, 37));
    if (at == 0) {
      EXPECT_EQ(ReadBack(6), "EARTHA");
    }
    fixes.Add(record);
  }
  fixes.ExpectAsLogged();
}

TEST_F(SerialReplayTest, PortErrors) {
  TermiosSerialPort port;
  EXPECT_EQ(TermiosSerialPort::DeviceForPort(1), "/dev/ttyUSB0");
  EXPECT_EQ(TermiosSerialPort::DeviceForPort(16), "/dev/ttyACM7");
  EXPECT_EQ(TermiosSerialPort::DeviceForPort(32), "/dev/ttyS15");
  EXPECT_EQ(TermiosSerialPort::DeviceForPort(33), "");
  const auto number = [](auto&& action) {
    try {
      action();
    } catch (const Platform::Error& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { port.SetSettings("4800,X,8,1"); }), TermiosSerialPort::kInvalidPropertyValue);
  EXPECT_EQ(number([&] { port.SetSettings("4801,N,8,1"); }), TermiosSerialPort::kInvalidPropertyValue);
  EXPECT_EQ(number([&] { port.Input(); }), TermiosSerialPort::kPortNotOpen);
  port.SetDevicePath((dir_ / "missing").string());
  EXPECT_EQ(number([&] { port.SetPortOpen(true); }), TermiosSerialPort::kInvalidPortNumber);
  port.SetDevicePath((dir_ / "host").string());
  port.SetSettings("9600,e,7,2");
  port.SetPortOpen(true);
  EXPECT_EQ(number([&] { port.SetPortOpen(true); }), TermiosSerialPort::kPortAlreadyOpen);
  termios tio{};
  ASSERT_EQ(::tcgetattr(port.FileDescriptor(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);  // a pty keeps 8 bits without parity whatever is asked
  // A regular file is no serial device.
  TermiosSerialPort file;
  file.SetDevicePath((dir_ / "plain").string());
  { std::ofstream((dir_ / "plain").string()) << "x"; }
  EXPECT_EQ(number([&] { file.SetPortOpen(true); }), TermiosSerialPort::kDeviceNotAvailable);
}

namespace {
double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

TEST_F(SerialReplayTest, AnUnpluggedDeviceClosesThePortOnceAndCostsNoCpu) {
  Activate(NMEA);
  Send("$GPGGA,120000,3230.000,N,09515.000,W,1,05,1.0,100.0,M,,,,*00\r\n");
  int events = 0;
  termios_->OnComm.Connect([&events] { ++events; });
  // The receiver goes away: both ends of the pair close.
  ::kill(socat_, SIGKILL);
  ::waitpid(socat_, nullptr, 0);
  socat_ = 0;

  // The host's loop for two seconds: it watches the port while it is open.
  const double cpuBefore = ProcessCpuSeconds();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    if (termios_->PortOpen())
      termios_->ProcessEvents(100);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.3);
  EXPECT_FALSE(termios_->PortOpen());
  EXPECT_TRUE(termios_->Lost());
  EXPECT_EQ(events, 1) << "the hang-up is announced once";
  try {
    termios_->Input();
    ADD_FAILURE() << "input from a closed port";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), TermiosSerialPort::kPortNotOpen);
  }
}
