#pragma once
// The engine's service: receives sealed commands on its UDP port, queues them, serves one
// at a time (a download runs on a worker thread so that the port keeps being read) and
// answers the sender of the command being served.
#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "DateTime.h"
#include "Transfer.h"
#include "UdpPort.h"

namespace NBRDLE {

// The largest download the engine stores, in bytes, unless the user's settings
// (DownloadEngine\MaxDownloadSize) say otherwise.
inline constexpr std::int64_t kDefaultMaxDownloadSize = 1'000'000'000;

struct EngineSettings {
  std::string Host;
  std::int64_t Port = 0;
  std::optional<NBRDownload::WebProxy> Proxy;
  std::int64_t MaxDownloadSize = kDefaultMaxDownloadSize;
  NBRDownload::TransferAllowance Allowance;
};

class Engine : public QObject {
  Q_OBJECT

 public:
  Engine(EngineSettings settings, std::string secret, std::filesystem::path programFolder, QObject* parent = nullptr);
  ~Engine() override;

  // Binds the UDP port of the settings, or a free one on the same address when another
  // program holds it (LocalEndpoint says which); raises the socket's error when it cannot.
  void Start();
  // Queues "SHUTDOWN" as if it came in on the port, behind the waiting commands.
  void QueueShutdown();
  // Ends a running transfer and waits for its thread (the owner is gone).
  void Abort();

  // What the window shows.
  std::vector<std::string> QueuedCommands() const;  // passwords masked
  const std::string& NetLog() const { return netLog_; }
  const std::string& StatusText() const { return statusText_; }
  std::int64_t FileCount() const { return fileCount_; }
  std::int64_t KBCount() const { return kbCount_; }
  std::string ProxyText() const;
  const NBRDownload::UdpEndpoint& LocalEndpoint() const { return local_; }

 signals:
  void shutdownRequested();

 private:
  struct Command {
    NBRDownload::UdpEndpoint Sender;
    std::uint32_t Tag = 0;
    std::string Text;
    std::int64_t ByteLimit = 0;  // the client's cap for a "GET"; 0: the engine's own
  };
  struct SentReply {
    std::uint32_t Tag = 0;
    std::string Text;
  };

  void OnReadable();
  void ScheduleNext();
  void ProcessNextCommand();
  void FinishCommand();
  void ProcessGet();
  void OnTransferDone(const TransferResult& result);
  // Sends the newest count. Counts that come sooner than 200 ms after the last reply are held
  // and sent when that time is up; `flush` sends the held count at once (before a final reply).
  void SendProgress(bool flush = false);
  void SendReply(const std::string& text);
  void CancelFromPeer(const NBRDownload::UdpEndpoint& sender);
  void Log(const std::string& line);
  void JoinWorker();

  EngineSettings settings_;
  std::string secret_;
  std::filesystem::path programFolder_;
  std::optional<NBRDownload::UdpPort> udp_;
  NBRDownload::UdpEndpoint local_;
  std::unique_ptr<QSocketNotifier> notifier_;

  std::deque<Command> commandQueue_;
  bool commandRunning_ = false;
  bool nextScheduled_ = false;
  std::string netLog_;
  std::string statusText_ = "Initializing";
  std::int64_t fileCount_ = 0;
  std::int64_t kbCount_ = 0;
  Platform::Date lastModified_ = 0;
  SentReply lastReply_;

  std::unique_ptr<Transfer> transfer_;
  std::thread worker_;
  // Progress from the worker, sent by this thread: the newest numbers and whether a send
  // is already on its way, so a fast transfer does not flood the event loop.
  std::mutex progressLock_;
  std::int64_t progressReceived_ = 0;
  std::int64_t progressTotal_ = 0;
  bool progressPosted_ = false;
  std::int64_t progressSent_ = -1;
  // When the last progress reply left: a fast transfer would otherwise send thousands a
  // second and overflow the client's receive buffer, losing the final reply with them.
  std::chrono::steady_clock::time_point progressSentAt_{};
  bool progressTimerArmed_ = false;
};

}  // namespace NBRDLE
