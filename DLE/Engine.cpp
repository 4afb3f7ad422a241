/*
 * Receives sealed commands over UDP, queues them and serves them one at a time on the Qt event
 * loop. The command being served stays at the front of the queue until FinishCommand removes it,
 * because replies and cancellation take the sender and tag from there. A "GET" runs its transfer
 * on a worker thread, which hands progress and the result back as queued calls, so the queue, log
 * and socket are touched by the engine's thread alone. Start must come first, since there is no
 * socket before it.
 */
#include "Engine.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <system_error>

#include "Envelope.h"
#include "Error.h"
#include "Paths.h"
#include "Protocol.h"
#include "Text.h"
#include "Utils.h"

namespace NBRDLE {

namespace Protocol = NBRDownload::Protocol;
using NBRDownload::Envelope;
using NBRDownload::UdpEndpoint;

namespace {
constexpr size_t kLogLimit = 8000;
// Bounds one wake-up so that a flood cannot starve timers and worker results. The notifier fires
// again while data is still waiting, so the rest is read on the next turn.
constexpr int kDatagramsPerWakeUp = 256;
constexpr int kReceiveBuffer = 4 << 20;
constexpr char kGetSource[] = "MainForm.ProcessGet";

std::string EndpointText(const UdpEndpoint& e) { return e.Host() + ":" + std::to_string(e.Port()); }

}  // namespace

Engine::Engine(EngineSettings settings, std::string secret, std::filesystem::path programFolder, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), secret_(std::move(secret)), programFolder_(std::move(programFolder)) {}

// Destroying a std::thread that is still joinable ends the program, so the worker must be joined
// before the members go.
Engine::~Engine() { Abort(); }

void Engine::Start() {
  statusText_ = "Initializing";
  const UdpEndpoint configured = UdpEndpoint::Resolve(settings_.Host, settings_.Port);
  try {
    udp_.emplace(NBRDownload::UdpPort::BoundTo(configured));
  } catch (const Platform::Error& e) {
    // Another program (another local user's engine, say) holds the port: a free one on the
    // same address serves as well, since the client learns it from the start-up report.
    if (e.Number() != NBRDownload::UdpPort::kAddressInUse || configured.Port() == 0) throw;
    // Port 0 lets the system choose a free port. When the settings already asked for port 0 there
    // is nothing else to try, and the error is passed on.
    udp_.emplace(NBRDownload::UdpPort::BoundTo(UdpEndpoint::Resolve(configured.Host(), 0)));
  }
  // Anyone on this machine can send to the port: a flood of large datagrams fills the
  // default buffer in a moment and the client's commands are dropped with it.
  udp_->WidenReceiveBuffer(kReceiveBuffer);
  // Read after binding, because the port may differ from the one in the settings.
  local_ = udp_->LocalEndpoint();
  notifier_ = std::make_unique<QSocketNotifier>(udp_->Descriptor(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
  statusText_ = "Ready";
}

// Goes straight into the queue without an envelope, with the engine's own endpoint as sender. If a
// command is running, ScheduleNext does nothing here and FinishCommand gets to the shutdown later.
void Engine::QueueShutdown() {
  commandQueue_.push_back(Command{local_, 0, std::string(Protocol::kShutdown)});
  ScheduleNext();
}

void Engine::Abort() {
  // Interrupting comes first; otherwise the join would block this thread until the download ended
  // by itself.
  if (transfer_) transfer_->Interrupt();
  JoinWorker();
}

void Engine::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

std::vector<std::string> Engine::QueuedCommands() const {
  std::vector<std::string> lines;
  for (const Command& c : commandQueue_)
    lines.push_back(c.Sender.Host() + " " + std::to_string(c.Sender.Port()) + " " + Protocol::Redacted(c.Text));
  return lines;
}

std::string Engine::ProxyText() const {
  if (!settings_.Proxy || settings_.Proxy->Server.empty()) return {};
  // Shown in the window: without the user name and password the address may hold.
  return NBRDownload::ProxyWords({settings_.Proxy->Server, settings_.Proxy->Port, {}, {}, false});
}

void Engine::Log(const std::string& line) {
  netLog_ += line;
  netLog_ += '\n';
  // Cuts by characters from the oldest end, so the first line kept may be partial. A log of 7,990
  // characters that gains a 30-character line and its newline reaches 8,021 and loses its first
  // 21.
  if (netLog_.size() > kLogLimit) netLog_.erase(0, netLog_.size() - kLogLimit);
}

void Engine::OnReadable() {
  for (int i = 0; i < kDatagramsPerWakeUp; ++i) {
    std::optional<NBRDownload::UdpPort::Datagram> d = udp_->Receive();
    if (!d) return;
    if (!d->Sender.IsLoopback()) {
      Log("Dropped a datagram from " + EndpointText(d->Sender) + ": not a loopback address");
      continue;
    }
    std::optional<Envelope::Opened> opened = Envelope::Open(secret_, d->Text);
    if (!opened) {
      Log("Dropped a datagram from " + EndpointText(d->Sender) + ": not from the client");
      continue;
    }
    Log(EndpointText(d->Sender) + "> " + Protocol::Redacted(opened->Text));
    // Handled at once instead of being queued, where it would wait behind the very download it is
    // meant to stop. The text must match exactly, whereas queued verbs ignore case.
    if (opened->Text == Protocol::kCancel) {
      CancelFromPeer(d->Sender);
      continue;
    }
    commandQueue_.push_back(Command{d->Sender, opened->Tag, std::move(opened->Text), opened->ByteLimit});
    ScheduleNext();
  }
}

// Only the sender of the command being served can stop its transfer. The interruption does not
// finish the command: the worker still reports a result, and OnTransferDone sends the final reply.
void Engine::CancelFromPeer(const UdpEndpoint& sender) {
  if (!transfer_ || commandQueue_.empty() || !(commandQueue_.front().Sender == sender)) return;
  transfer_->Interrupt();
}

// At most one start is pending, and none is made while a command runs. Going through a zero timer
// returns to the event loop between commands, so a long queue does not nest calls.
void Engine::ScheduleNext() {
  if (nextScheduled_ || commandRunning_ || commandQueue_.empty()) return;
  nextScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    nextScheduled_ = false;
    ProcessNextCommand();
  });
}

void Engine::ProcessNextCommand() {
  if (commandRunning_ || commandQueue_.empty()) return;
  commandRunning_ = true;
  const std::vector<std::string> fields = Protocol::SplitFields(commandQueue_.front().Text);
  const std::string& verb = fields[0];
  if (Platform::EqualsIgnoreCase(verb, Protocol::kGet)) {
    ProcessGet();
    // The command is still running here: OnTransferDone finishes it, or ProcessGet itself when the
    // transfer cannot start.
    return;
  }
  if (Platform::EqualsIgnoreCase(verb, Protocol::kStatus)) {
    SendReply(statusText_);
  } else if (Platform::EqualsIgnoreCase(verb, Protocol::kShutdown)) {
    // The running flag stays set, which is what holds back the commands queued behind this one.
    emit shutdownRequested();
    return;  // the program ends; nothing after this command runs
  } else if (Platform::EqualsIgnoreCase(verb, Protocol::kRebroadcast)) {
    // Repeats the last reply under its original tag, but to whoever asked now. SendReply is not
    // used because it would store the text again under this command's tag.
    const SentReply again = lastReply_;
    udp_->SendTo(commandQueue_.front().Sender, Envelope::Seal(secret_, again.Tag, again.Text, Envelope::Direction::Reply));
    Log(EndpointText(local_) + "> " + again.Text);
  } else {
    Log("Unrecognized Command: " + verb);
  }
  FinishCommand();
}

void Engine::FinishCommand() {
  // The flag must be cleared before ScheduleNext, which otherwise returns without starting
  // anything. References to the front command are dead after this line.
  if (!commandQueue_.empty()) commandQueue_.pop_front();
  commandRunning_ = false;
  statusText_ = "Ready";
  ScheduleNext();
}

void Engine::SendReply(const std::string& text) {
  const Command& current = commandQueue_.front();
  // Stored before sending, so a reply that could not be sent can still be repeated by a
  // rebroadcast. A failure is only logged, which lets the caller go on and finish the command.
  lastReply_ = SentReply{current.Tag, text};
  try {
    udp_->SendTo(current.Sender, Envelope::Seal(secret_, current.Tag, text, Envelope::Direction::Reply));
  } catch (const Platform::Error& e) {
    Log("Cannot answer " + EndpointText(current.Sender) + ": " + e.Description());
    return;
  }
  Log(EndpointText(local_) + "> " + text);
}

void Engine::ProcessGet() {
  // The reference stays valid while new datagrams arrive, since appending to a deque does not move
  // its elements.
  const Command& current = commandQueue_.front();
  const std::vector<std::string> fields = Protocol::SplitFields(current.Text);
  const std::string url = fields.size() > 1 ? NBRDownload::Utils::URLDecode(fields[1]) : std::string();
  // Shows only what follows the last slash, or the whole address when it has none: an address
  // ending in "/maps/radar.png" gives "Downloading radar.png...".
  statusText_ = "Downloading " + url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1) + "...";
  try {
    const Protocol::GetRequest get = Protocol::ReadGet(current.Text);
    // Kept for the final reply, which falls back to this date when the server gives none.
    lastModified_ = get.LastUpdated;
    const std::string scheme = Transfer::SchemeOf(get.URL);
    if (scheme != "http:" && scheme != "https:" && scheme != "ftp:")
      Platform::Raise(Protocol::kUnrecognizedProtocol, kGetSource, "Unrecognized Protocol: " + Protocol::MaskAddress(get.URL) + ". ");
    // A CR or LF would reach an FTP server as a command of its own, an HTTP server as a
    // header of its own: refused before any connection is made.
    if (Platform::HasControlCharacter(get.URL))
      Platform::Raise(Platform::InvalidArgument, kGetSource, "The address holds a control character");
    if (Platform::HasControlCharacter(get.Username) || Platform::HasControlCharacter(get.Password))
      Platform::Raise(Platform::InvalidArgument, kGetSource, "The user name or password holds a control character");
    // The lines are split the same way as those put into the request below, so what is checked is
    // what is sent. A tab is allowed.
    for (const std::string& line : Transfer::HeaderLinesOf(get.Headers))
      if (Platform::HasControlCharacter(line, "\t"))
        Platform::Raise(Platform::InvalidArgument, kGetSource, "A request header holds a control character");
    // The ID names a file: only a safe name may do so.
    if (!Platform::IsSafeId(get.ID)) Platform::Raise(Platform::InvalidArgument, kGetSource, "Invalid map ID: " + get.ID);
    const std::filesystem::path temp = programFolder_ / "Temp";
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);

    TransferRequest request;
    request.URL = get.URL;
    request.Target = temp / get.ID;
    // A date of 0 means that the client has no copy to compare. The client's date is local time,
    // so it is turned into UTC before it becomes Unix seconds.
    if (scheme != "ftp:" && get.LastUpdated != 0)
      request.IfModifiedSince = static_cast<std::int64_t>(Platform::ToUnixSeconds(Platform::LocalToUtc(get.LastUpdated)));
    request.Username = get.Username;
    request.Password = get.Password;
    request.HeaderLines = Transfer::HeaderLinesOf(get.Headers);
    request.Proxy = settings_.Proxy;
    // The client's cap for this download, when it is below the engine's own.
    request.MaxBytes = current.ByteLimit > 0 ? std::min(current.ByteLimit, settings_.MaxDownloadSize) : settings_.MaxDownloadSize;
    request.Allowance = settings_.Allowance;

    {
      // Reset before the worker exists, so no count of the previous download leaks into this one.
      // A sent count of -1 means that no progress reply has gone out yet.
      std::lock_guard lock(progressLock_);
      progressPosted_ = false;
      progressReceived_ = 0;
      progressTotal_ = 0;
      progressSent_ = -1;
    }
    transfer_ = std::make_unique<Transfer>(std::move(request), [this](std::int64_t received, std::int64_t total) {
      {
        std::lock_guard lock(progressLock_);
        progressReceived_ = received;
        progressTotal_ = total;
        // A send already on its way will pick up these numbers: three reports before the event
        // loop runs cause one reply, holding the third count.
        if (progressPosted_) return;
        progressPosted_ = true;
      }
      QMetaObject::invokeMethod(this, [this] { SendProgress(); }, Qt::QueuedConnection);
    });
    // The thread holds a plain pointer, so the transfer must outlive it: OnTransferDone joins
    // before it releases the object. That join is also needed before the next download, because
    // assigning over a joinable thread ends the program.
    worker_ = std::thread([this, transfer = transfer_.get()] {
      const TransferResult result = transfer->Run();
      QMetaObject::invokeMethod(this, [this, result] { OnTransferDone(result); }, Qt::QueuedConnection);
    });
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), kGetSource);
    SendReply(Protocol::ErrorReply(e.Number(), e.Description()));
    FinishCommand();
  }
}

void Engine::SendProgress(bool flush) {
  std::int64_t received = 0, total = 0;
  {
    std::lock_guard lock(progressLock_);
    // Cleared under the same lock that guards the counts, so a report arriving after this read
    // posts a new send and is not lost.
    progressPosted_ = false;
    received = progressReceived_;
    total = progressTotal_;
  }
  // A delayed timer can fire after its transfer has ended, when the front of the queue no longer
  // holds the download to answer.
  if (!transfer_ || received == progressSent_) return;
  // A transfer that never reported (FTP) has nothing to flush.
  if (flush && progressSent_ < 0) return;
  // The first reply goes at once, later ones at most every 200 ms; a held count goes when
  // the time is up, so the client never keeps a stale figure.
  const auto now = std::chrono::steady_clock::now();
  const auto spacing = std::chrono::milliseconds(200);
  if (!flush && progressSent_ >= 0 && now - progressSentAt_ < spacing) {
    if (!progressTimerArmed_) {
      progressTimerArmed_ = true;
      // The cast drops fractions, and the extra millisecond makes sure the spacing has passed.
      // With the last reply 50 ms ago, the wait is 150 + 1 = 151 ms; the timer then sends the
      // newest count, not the one held now.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(spacing - (now - progressSentAt_));
      QTimer::singleShot(wait + std::chrono::milliseconds(1), this, [this] {
        progressTimerArmed_ = false;
        SendProgress();
      });
    }
    return;
  }
  progressSentAt_ = now;
  progressSent_ = received;
  SendReply(Protocol::ProgressReply(received, total));
}

void Engine::OnTransferDone(const TransferResult& result) {
  // Posting this call was the worker's last step, so the join is brief. The transfer is released
  // only after the flush, because SendProgress does nothing without it.
  JoinWorker();
  // The last count goes before the final reply, whatever the spacing held back.
  SendProgress(/*flush=*/true);
  transfer_.reset();
  switch (result.Result) {
    case TransferResult::Outcome::Complete: {
      const Platform::Date date =
          result.LastModified ? Platform::UtcToLocal(Platform::FromUnixSeconds(static_cast<double>(*result.LastModified)))
                              : lastModified_;
      SendReply(Protocol::CompleteReply(date));
      fileCount_ += 1;
      // Whole kilobytes per file, rounded down: 2,500 bytes add 2, and a file under 1,024 bytes
      // adds nothing.
      kbCount_ += result.ContentLength / 1024;
      break;
    }
    case TransferResult::Outcome::NotModified:
      SendReply(std::string(Protocol::kNotUpdated));
      break;
    case TransferResult::Outcome::Failed:
      SendReply(Protocol::ErrorReply(result.ErrorNumber, result.Description));
      break;
  }
  FinishCommand();
}

}  // namespace NBRDLE
