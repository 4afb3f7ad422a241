// The port search over socat pty pairs: each test hands the window its own port table
// (numbers to pty ends, absent files and a plain file) and a wait to suit it. A feeder
// writes as the receiver on the other end of a pair for as long as the test runs.
#include "GPSAutoDetectForm.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "NMEAComm.h"
#include "WindowServices/tests/QtApp.h"
#include "SettingsStore.h"

extern char** environ;

namespace NBRClient {
namespace {

namespace fs = std::filesystem;

// The receiver log without its "#" header lines.
std::string ReceiverLog() {
  std::ifstream in(fs::path(NBR_TEST_DATA) / "bu353s4.log", std::ios::binary);
  std::string line, out;
  while (std::getline(in, line))
    if (line.empty() || line[0] != '#') out += line + "\n";
  return out;
}

// What some other serial device might send: stray text, control bytes, a sentence with a
// wrong checksum and one without any.
const std::string kNoise =
    "AT+CSQ\r\nOK\r\n\x01\x02\xff\xfe garbage $$$ \r\n"
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n"
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n";

// A socat pty pair: the window opens `host`; the test writes as the receiver, a piece of
// `stream` every few milliseconds, over and over.
class PtyPair {
 public:
  PtyPair(const fs::path& folder, const std::string& name, std::string stream) : stream_(std::move(stream)) {
    host_ = folder / (name + "-host");
    const fs::path receiver = folder / (name + "-receiver");
    const std::string a = "pty,raw,echo=0,link=" + receiver.string();
    const std::string b = "pty,raw,echo=0,link=" + host_.string();
    const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
    if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    for (int i = 0; i < 1000 && !(fs::exists(receiver) && fs::exists(host_)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    receiver_ = ::open(receiver.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (!stream_.empty()) {
      QObject::connect(&feeder_, &QTimer::timeout, [this] { Feed(); });
      feeder_.start(5);
    }
  }
  ~PtyPair() {
    feeder_.stop();
    if (receiver_ >= 0) ::close(receiver_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return pid_ > 0 && receiver_ >= 0 && fs::exists(host_); }
  std::string Host() const { return host_.string(); }

 private:
  void Feed() {
    const std::size_t piece = std::min<std::size_t>(64, stream_.size() - at_);
    const ssize_t n = ::write(receiver_, stream_.data() + at_, piece);
    if (n > 0) at_ = (at_ + static_cast<std::size_t>(n)) % stream_.size();
  }

  std::string stream_;
  std::size_t at_ = 0;
  fs::path host_;
  pid_t pid_ = 0;
  int receiver_ = -1;
  QTimer feeder_;
};

class GPSAutoDetectFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Testing::App();
    folder_ = fs::temp_directory_path() / ("nbr_autodetect_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    std::ofstream(folder_ / "plain-file") << "not a serial device";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Every port names an absent device unless the test says otherwise.
  std::unique_ptr<GPSAutoDetectForm> MakeForm(int waitMs) {
    GPSAutoDetectForm::Host host;
    host.DeviceForPort = [this](std::int16_t port) {
      const auto it = table_.find(port);
      return it != table_.end() ? it->second : (folder_ / ("absent-" + std::to_string(port))).string();
    };
    host.Inform = [this](QWidget*, const QString& title, const QString& text) {
      EXPECT_EQ(title, "GPS Auto-Detect");
      notices_.push_back(text);
    };
    host.WaitMs = waitMs;
    return std::make_unique<GPSAutoDetectForm>(std::move(host));
  }

  // Runs the window's events until it has ended, for at most a generous while.
  static void RunUntilEnded(GPSAutoDetectForm& form) {
    for (int i = 0; i < 3000 && form.isVisible(); ++i) QTest::qWait(10);
  }

  static constexpr const char* kBefore =
      "Before continuing...\nMake sure your GPS is connected and no other applications are using it.";

  fs::path folder_;
  std::map<std::int16_t, std::string> table_;
  std::vector<QString> notices_;
};

TEST_F(GPSAutoDetectFormTest, FoundOnPort2AfterANoisyPort1) {
  PtyPair noisy(folder_, "noisy", kNoise);
  PtyPair receiver(folder_, "receiver", ReceiverLog());
  ASSERT_TRUE(noisy.Ready() && receiver.Ready());
  table_[1] = noisy.Host();
  table_[2] = receiver.Host();
  auto form = MakeForm(400);
  // The modal display itself starts the search and the first sentence ends it.
  QTimer::singleShot(20000, form.get(), [&] { form->reject(); });
  EXPECT_EQ(form->exec(), QDialog::Accepted);
  EXPECT_EQ(form->mCOMPort, 2);
  EXPECT_EQ(form->PortsListened(), (std::vector<std::int16_t>{1, 2}));
  EXPECT_EQ(form->OpenPortNumber(), 0);
  EXPECT_EQ(notices_, (std::vector<QString>{kBefore, "GPS Dectected on COM 2"}));
}

TEST_F(GPSAutoDetectFormTest, PortsThatDoNotOpenCostNoWaiting) {
  PtyPair receiver(folder_, "receiver", ReceiverLog());
  ASSERT_TRUE(receiver.Ready());
  table_[5] = (folder_ / "plain-file").string();  // opens, but is no serial device
  table_[6] = receiver.Host();
  // A wait this long would outlast the test: ports 1 to 5 are passed over before it starts.
  auto form = MakeForm(600000);
  form->show();
  form->Form_Load();
  EXPECT_EQ(form->mCOMPort, 6);
  EXPECT_EQ(form->OpenPortNumber(), 6);
  EXPECT_EQ(form->COMLabel()->text(), "6");
  EXPECT_TRUE(form->Timer1()->isActive());
  RunUntilEnded(*form);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->mCOMPort, 6);
  EXPECT_EQ(form->PortsListened(), (std::vector<std::int16_t>{6}));
  EXPECT_EQ(notices_.back(), "GPS Dectected on COM 6");
}

TEST_F(GPSAutoDetectFormTest, ASilentPort16EndsTheSearch) {
  PtyPair silent(folder_, "silent", "");
  PtyPair receiver(folder_, "receiver", ReceiverLog());
  ASSERT_TRUE(silent.Ready() && receiver.Ready());
  table_[16] = silent.Host();
  table_[17] = receiver.Host();  // never reached
  auto form = MakeForm(150);
  form->show();
  form->Form_Load();
  EXPECT_EQ(form->mCOMPort, 16);
  RunUntilEnded(*form);
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(form->mCOMPort, 0);
  EXPECT_EQ(form->PortsListened(), (std::vector<std::int16_t>{16}));
  EXPECT_EQ(form->OpenPortNumber(), 0);
  EXPECT_EQ(notices_, (std::vector<QString>{kBefore, "Unable to detect GPS settings."}));
}

TEST_F(GPSAutoDetectFormTest, OnlyNoiseIsNotAReceiver) {
  PtyPair noisy(folder_, "noisy", kNoise);
  ASSERT_TRUE(noisy.Ready());
  table_[16] = noisy.Host();
  auto form = MakeForm(400);
  form->show();
  form->Form_Load();
  RunUntilEnded(*form);
  EXPECT_EQ(form->mCOMPort, 0);
  EXPECT_EQ(notices_.back(), "Unable to detect GPS settings.");
}

TEST_F(GPSAutoDetectFormTest, NoPortOpensUpTo32) {
  auto form = MakeForm(600000);
  form->show();
  form->Form_Load();
  EXPECT_TRUE(form->isHidden());
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(form->mCOMPort, 0);
  EXPECT_TRUE(form->PortsListened().empty());
  EXPECT_EQ(form->COMLabel()->text(), "32");
  EXPECT_EQ(notices_, (std::vector<QString>{kBefore, "Unable to detect GPS settings."}));
}

TEST_F(GPSAutoDetectFormTest, CancelWhileListeningLeavesNoPort) {
  PtyPair silent(folder_, "silent", "");
  ASSERT_TRUE(silent.Ready());
  table_[5] = silent.Host();
  auto form = MakeForm(600000);
  form->show();
  form->Form_Load();
  EXPECT_EQ(form->mCOMPort, 5);
  EXPECT_EQ(form->windowTitle(), "Auto-Detecting GPS Settings...");
  EXPECT_TRUE(form->COMLabel()->font().bold());
  EXPECT_TRUE(form->grab().save(Testing::PicturePath("GPSAutoDetectForm.png")));
  QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(form->isHidden());
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(form->mCOMPort, 0);
  EXPECT_EQ(form->OpenPortNumber(), 0);
  EXPECT_FALSE(form->Timer1()->isActive());
  EXPECT_EQ(notices_, (std::vector<QString>{kBefore}));
}

// Without a table of its own the window uses the client's: the per-user device override
// names the receiver for every port, so it is found on port 1.
TEST_F(GPSAutoDetectFormTest, TheSharedTableWithItsOverride) {
  PtyPair receiver(folder_, "receiver", ReceiverLog());
  ASSERT_TRUE(receiver.Ready());
  auto settings = std::make_shared<Platform::MemorySettingsStore>();
  settings->Set("Nimbrel 2.5", "UserSettings", "GPSDevicePath", receiver.Host());
  Platform::SetDefaultSettingsStore(settings);
  GPSAutoDetectForm::Host host;
  host.Inform = [this](QWidget*, const QString&, const QString& text) { notices_.push_back(text); };
  GPSAutoDetectForm form(std::move(host));
  form.show();
  form.Form_Load();
  RunUntilEnded(form);
  EXPECT_EQ(form.mCOMPort, 1);
  EXPECT_EQ(notices_.back(), "GPS Dectected on COM 1");
  Platform::SetDefaultSettingsStore(nullptr);
}

}  // namespace
}  // namespace NBRClient
