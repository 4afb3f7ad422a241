#include "DownloadController.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <sstream>
#include <utility>
#include <vector>

#include "ChildProcessLauncher.h"
#include "EngineFolderLock.h"
#include "Envelope.h"
#include "Error.h"
#include "PollEventPump.h"
#include "Protocol.h"
#include "RegionFilter.h"
#include "Text.h"
#include "Version.h"

namespace NBRDownload {

namespace {
constexpr char kStartSource[] = "NBRDownload.DownloadController.StartDLE";
constexpr char kSource[] = "NBRDownload.DownloadController";
constexpr std::chrono::milliseconds kWaitStep(250);
// How often a download's silence is looked at, and how much of it (whole clock seconds,
// strictly more) makes the controller ask again. A running download replies with progress
// far more often; a stalled transfer is ended by the engine's own 90 s low-speed limit.
constexpr std::chrono::milliseconds kQuietCheck(1000);
constexpr std::int64_t kQuietSeconds = 10;
// An engine that answers none of the asks before a download for more than this many whole
// clock seconds is replaced.
constexpr std::int64_t kSilentSeconds = 5;
// How long an engine asked to end may take before it is killed.
constexpr std::chrono::milliseconds kRetireGrace(1000);

std::vector<std::string> Texts(const NBRConfig::StringCollection& collection) {
  std::vector<std::string> texts;
  for (const auto& text : collection)
    if (text) texts.push_back(*text);
  return texts;
}

// NBRDLE in the folder of the running program, where every program of the system lives.
std::filesystem::path ProgramBesideThisOne() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()) / "NBRDLE";
}
}  // namespace

DownloadController::DownloadController() : DownloadController(Host{}) {}

DownloadController::DownloadController(Host host)
    : pump_(host.Pump), clock_(host.Clock), launcher_(host.Launcher), engineProgram_(ProgramBesideThisOne()) {
  if (!pump_) {
    ownPump_ = std::make_unique<PollEventPump>();
    pump_ = ownPump_.get();
  }
  if (!clock_) clock_ = &Platform::SystemClock::Instance();
  if (!launcher_) {
    ownLauncher_ = std::make_unique<ChildProcessLauncher>();
    launcher_ = ownLauncher_.get();
  }
}

DownloadController::~DownloadController() {
  *alive_ = false;
  StopWatchingReports();
  StopWatchingRetiring();
  StopWatchingEnd();
  try {
    if (UDP) Broadcast(std::string(Protocol::kShutdown));
  } catch (...) {
  }
  if (UDP) pump_->Unwatch(UDP->Descriptor());
  UDP.reset();
  Config.reset();
}

std::string DownloadController::Version() const { return kVersion; }

void DownloadController::Initialize(std::shared_ptr<NBRConfig::ConfigurationManager> config) {
  Open(std::move(config));
  StartDLE();
}

void DownloadController::Start(std::shared_ptr<NBRConfig::ConfigurationManager> config) {
  Open(std::move(config));
  const std::shared_ptr<bool> alive = alive_;
  if (status_ == DownloadStatus::Busy)
    EndDownloadAsEngineGoes(Protocol::kEngineRestarted, "The Download Engine was restarted during the download; it is due again.");
  if (!*alive) return;
  if (!RetireEngine()) Launch(true);
}

std::function<void()> DownloadController::WhileAlive(std::initializer_list<Step> steps) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, steps = std::vector<Step>(steps)] {
    for (const Step step : steps)
      if (const auto a = alive.lock(); a && *a) (this->*step)();
  };
}

void DownloadController::EndDownloadAsEngineGoes(int number, const std::string& description) {
  // The engine that runs it is going: left running, it would wait for the connection
  // time-out and hold back every download behind it.
  const std::shared_ptr<bool> alive = alive_;
  getTag_ = 0;
  OnDownloadError.Raise(static_cast<std::int16_t>(number), description);
  if (*alive) status_ = DownloadStatus::Ready;
}

void DownloadController::WatchEngineEnd() {
  // An engine being retired is watched by its retirement, one sent "SHUTDOWN" by nobody.
  if (endFd_ >= 0 || retiringFd_ >= 0 || endAsked_ || engineProcessId_ == 0) return;
  const int ended = launcher_->EndDescriptor(engineProcessId_);
  if (ended < 0) return;
  endFd_ = ended;
  pump_->Watch(endFd_, WhileAlive({&DownloadController::EngineEnded}));
}

void DownloadController::StopWatchingEnd() {
  if (endFd_ >= 0) pump_->Unwatch(endFd_);
  endFd_ = -1;
}

void DownloadController::EngineEnded() {
  StopWatchingEnd();  // it stays readable from now on
  const std::string how = launcher_->ReapEnded(engineProcessId_);
  if (how.empty()) return;  // not this launcher's to reap: left to the silence, as before
  // Its id may be another process's by now: nothing kills it any more.
  engineProcessId_ = 0;
  engineAnswered_ = false;
  AwaitingReply = false;
  const std::shared_ptr<bool> alive = alive_;
  OnEngineEnded.Raise(how);
  if (!*alive || status_ != DownloadStatus::Busy) return;
  // The download it ran is due again at once: a new engine starts for it, and the queue holds
  // it until that one answers. Without one due, the next download starts the engine.
  starting_ = true;
  launchFailure_ = nullptr;
  try {
    Launch(true);
  } catch (...) {
    launchFailure_ = std::current_exception();
  }
  EndDownloadAsEngineGoes(Protocol::kEngineEnded, "The Download Engine ended during the download; it is due again.");
  if (*alive) AdvanceStart();
}

bool DownloadController::RetireEngine() {
  if (retiringFd_ >= 0) return true;  // the next engine starts once that one has ended
  if (engineProcessId_ == 0) return false;
  StopWatchingReports();
  // Its end is watched as a retirement from now on.
  StopWatchingEnd();
  // It holds the folder's engine lock until it has ended: the next engine would be refused.
  const int ended = launcher_->AskToEnd(engineProcessId_);
  if (ended < 0) return false;
  retiringFd_ = ended;
  starting_ = true;
  launchFailure_ = nullptr;
  const auto launch = WhileAlive({&DownloadController::LaunchAfterRetiring});
  pump_->Watch(retiringFd_, launch);
  pump_->Tick(retiringFd_, kRetireGrace, launch);
  return true;
}

void DownloadController::LaunchAfterRetiring() {
  StopWatchingRetiring();
  try {
    Launch(true);  // reaps the engine before, or kills it when it has not ended
  } catch (...) {
    launchFailure_ = std::current_exception();
  }
  AdvanceStart();
}

void DownloadController::StopWatchingRetiring() {
  if (retiringFd_ >= 0) pump_->Unwatch(retiringFd_);
  retiringFd_ = -1;
}

void DownloadController::Open(std::shared_ptr<NBRConfig::ConfigurationManager> config) {
  if (!config) Platform::Raise(Platform::ObjectNotSet, kSource, "Object variable not set");
  Config = std::move(config);
  configured_ = UdpEndpoint::Resolve(Config->ConnConfig->UDPServerHost, Config->ConnConfig->UDPServerPort);
  if (UDP) pump_->Unwatch(UDP->Descriptor());
  UDP.emplace(UdpPort::ForPeer(configured_));
  Address(configured_);
  pump_->Watch(UDP->Descriptor(), WhileAlive({&DownloadController::ReadPending}));
  // First what has arrived, so that silence is silence.
  pump_->Tick(UDP->Descriptor(), kQuietCheck,
              WhileAlive({&DownloadController::ReadPending, &DownloadController::AdvanceStart,
                          &DownloadController::AskAgainIfQuiet}));
}

void DownloadController::Address(const UdpEndpoint& engine) {
  engine_ = engine;
  // Only the engine is heard: another local program's datagrams would fill the receive buffer
  // and crowd out the engine's answers.
  UDP->HearOnly(engine_);
}

void DownloadController::Send(const std::string& Command, std::int64_t byteLimit) {
  if (!UDP) Platform::Raise(Platform::ObjectNotSet, kSource, "Object variable not set");
  const std::string verb = Protocol::SplitFields(Command)[0];
  // Its end is asked for now: the next start reaps it, as before.
  if (Platform::EqualsIgnoreCase(verb, Protocol::kShutdown)) {
    endAsked_ = true;
    StopWatchingEnd();
  }
  if (!engineAnswered_ && verb != Protocol::kStatus) {
    // Whoever holds the port has not proven to be our engine: no request, no credentials.
    if (Platform::EqualsIgnoreCase(verb, Protocol::kGet))
      Platform::Raise(Protocol::kUnableToStart, kStartSource, "Unable to start Download Engine.");
    return;
  }
  AwaitingReply = true;
  LastSent = clock_->UtcNow();
  const std::uint32_t tag = ++lastTag_ == 0 ? ++lastTag_ : lastTag_;
  // Only the replies of the latest "GET" may end a download.
  if (Platform::EqualsIgnoreCase(verb, Protocol::kGet)) getTag_ = tag;
  UDP->SendTo(engine_, Envelope::Seal(secret_, tag, Command, Envelope::Direction::Command, byteLimit));
}

void DownloadController::CancelDownload() {
  Broadcast(std::string(Protocol::kCancel));
  status_ = DownloadStatus::Ready;
}

void DownloadController::Rebroadcast() { Broadcast(std::string(Protocol::kRebroadcast)); }

bool DownloadController::AnotherEngineServes(const std::filesystem::path& programFolder) const {
  return NBRDownload::AnotherEngineServes(programFolder, engineProcessId_);
}

void DownloadController::KillProcess() {
  std::int32_t id = 0;
  KillProcess(id);
}

void DownloadController::KillProcess(std::int32_t& TaskID) {
  if (TaskID == 0) TaskID = engineProcessId_;
  if (TaskID == 0) return;
  // Its input closes with it: nothing may watch that any more.
  if (TaskID == engineProcessId_) {
    StopWatchingReports();
    StopWatchingRetiring();
    StopWatchingEnd();
  }
  try {
    launcher_->Kill(TaskID);
  } catch (...) {
  }
}

std::int64_t DownloadController::SecondsSince(Platform::Date then) const {
  return Platform::BoundariesCrossed(Platform::DateUnit::Second, then, clock_->UtcNow());
}

bool DownloadController::Pump(int fd) {
  const std::shared_ptr<bool> alive = alive_;
  pump_->WaitFor(fd, kWaitStep);
  if (!*alive) return false;
  ReadPending();
  return *alive;
}

void DownloadController::StartDLE() {
  Launch(false);
  WaitForStart();
}

void DownloadController::Launch(bool watchReports) {
  StopWatchingReports();
  StopWatchingRetiring();
  StopWatchingEnd();
  if (engineProcessId_ != 0) KillProcess(engineProcessId_);
  engineProcessId_ = 0;  // reaped: its id may be another process's by now
  // A fresh secret for every engine: replies of an engine ended before are not taken.
  secret_ = Envelope::NewSecret();
  getTag_ = 0;
  engineAnswered_ = false;
  endAsked_ = false;
  // Each new engine binds the configured port again, or says which it took instead.
  Address(configured_);
  try {
    engineProcessId_ = launcher_->Start(engineProgram_, Config->AppConfig->AppPath, secret_);
  } catch (...) {
    // A program that cannot be run at all (missing, not executable) is a start that failed,
    // whatever the launcher raised: the caller ends the download and goes on.
    const Platform::Error e = Platform::AsError(std::current_exception(), kStartSource);
    if (e.Number() == Protocol::kUnableToStart) throw;
    Platform::Raise(Protocol::kUnableToStart, kStartSource, "Unable to start Download Engine: " + e.Description() + ".");
  }
  starting_ = true;
  startedAt_ = clock_->UtcNow();
  // An engine that reports says when its port is bound; a "STATUS" sent before then would
  // be lost and cost a re-ask. One that says nothing is asked at once, and re-asked after 2 s.
  const int reports = launcher_->ReportDescriptor(engineProcessId_);
  reporting_ = reports >= 0;
  asked_ = !reporting_;
  if (asked_) Broadcast(std::string(Protocol::kStatus));
  if (reports >= 0 && watchReports) {
    reportFd_ = reports;
    pump_->Watch(reportFd_, WhileAlive({&DownloadController::AdvanceStart}));
  }
}

void DownloadController::WaitForStart() {
  // The host's loop must not take the start's outcome away from this wait.
  waiting_ = true;
  try {
    while (!StartEnded()) {
      // The input of an engine that is ending tells nothing of the next one.
      const int reports = retiringFd_ < 0 ? launcher_->ReportDescriptor(engineProcessId_) : -1;
      if (!Pump(asked_ || reports < 0 ? UDP->Descriptor() : reports)) return;  // destroyed
    }
  } catch (...) {
    waiting_ = false;
    throw;
  }
  waiting_ = false;
}

bool DownloadController::StartEnded() {
  if (!starting_) return true;
  if (retiringFd_ >= 0) return false;  // the engine before has not ended yet
  if (launchFailure_) {
    EndStart();
    std::rethrow_exception(std::exchange(launchFailure_, nullptr));
  }
  if (asked_ && !AwaitingReply) {
    EndStart();
    return true;
  }
  // An engine that could not start says why over its input ("port in use").
  std::string failure;
  std::istringstream lines(launcher_->Report(engineProcessId_));
  for (std::string line; std::getline(lines, line);) {
    line = Platform::Trim(line);
    if (line.rfind(kEngineListening, 0) != 0) {
      if (!line.empty()) failure += (failure.empty() ? "" : "; ") + line;
      continue;
    }
    // The port it bound: another program may hold the configured one.
    const std::string port = Platform::Trim(line.substr(std::char_traits<char>::length(kEngineListening)));
    std::uint16_t bound = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), bound);
    if (!port.empty() && ec == std::errc() && end == port.data() + port.size() && bound != 0)
      Address(UdpEndpoint::Resolve(configured_.Host(), bound));
    if (!asked_) {
      asked_ = true;
      Broadcast(std::string(Protocol::kStatus));
    }
  }
  if (!failure.empty()) {
    EndStart();
    // It has said why it will not serve and is ending: reaped now, not at the next start.
    launcher_->Release(engineProcessId_);
    Platform::Raise(Protocol::kUnableToStart, kStartSource,
                    "Unable to start Download Engine: " + failure + " (UDP " + engine_.Host() + ":" +
                        std::to_string(engine_.Port()) + ").");
  }
  // Its input ended without a word: the program has ended (it crashed, or is not an engine)
  // and no answer will come, so the start fails now rather than after the whole window.
  if (reporting_ && launcher_->ReportDescriptor(engineProcessId_) < 0) {
    if (const std::string how = launcher_->ReapEnded(engineProcessId_); !how.empty()) {
      EndStart();
      engineProcessId_ = 0;  // reaped: its id may be another process's by now
      Platform::Raise(Protocol::kUnableToStart, kStartSource,
                      "Unable to start Download Engine: " + engineProgram_.filename().string() +
                          " ended before it answered (" + how + ").");
    }
  }
  if (SecondsSince(asked_ ? LastSent : startedAt_) > 2) {
    asked_ = true;
    Broadcast(std::string(Protocol::kStatus));
  }
  if (SecondsSince(startedAt_) > 15) {
    EndStart();
    Platform::Raise(Protocol::kUnableToStart, kStartSource, "Unable to start Download Engine.");
  }
  // An input that has ended would wake its watch for ever.
  if (launcher_->ReportDescriptor(engineProcessId_) < 0) StopWatchingReports();
  return false;
}

void DownloadController::EndStart() {
  starting_ = false;
  StopWatchingReports();
}

void DownloadController::StopWatchingReports() {
  if (reportFd_ >= 0) pump_->Unwatch(reportFd_);
  reportFd_ = -1;
}

void DownloadController::AdvanceStart() {
  if (!starting_ || waiting_) return;
  try {
    StartEnded();
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), kStartSource);
    OnEngineFailed.Raise(e.Number(), e.Description());
  }
}

void DownloadController::EnsureEngine() {
  // A download waits for an engine that is still starting, never sends before it answers.
  if (starting_) {
    WaitForStart();
    return;  // answered (or this controller is gone)
  }
  // The engine before ended by itself, or never answered: no use asking it.
  if (engineProcessId_ == 0 || !engineAnswered_) {
    StartDLE();
    return;
  }
  Broadcast(std::string(Protocol::kStatus));
  const Platform::Date firstAsked = LastSent;
  while (AwaitingReply) {
    if (SecondsSince(firstAsked) > kSilentSeconds) {
      const std::shared_ptr<bool> alive = alive_;
      OnEngineRestarting.Raise(endAsked_ ? "The Download Engine was asked to end; a new one is started."
                                         : "The Download Engine (process " + std::to_string(engineProcessId_) +
                                               ") did not answer for " + std::to_string(kSilentSeconds) +
                                               " seconds; it is ended and a new one started.");
      if (!*alive) return;
      StartDLE();
      return;
    }
    // A datagram lost on the way (a full receive buffer under a flood) costs an ask, not the
    // engine: it is asked again every clock second.
    if (SecondsSince(LastSent) >= 1) Broadcast(std::string(Protocol::kStatus));
    if (!Pump(UDP->Descriptor())) return;
  }
}

void DownloadController::DownloadMap(const NBRMap::Map& m, std::int64_t byteLimit) {
  status_ = DownloadStatus::Busy;
  std::string url = m.URL;
  const std::string id = m.ID;
  const std::shared_ptr<bool> alive = alive_;
  try {
    if (!Config || !UDP) Platform::Raise(Platform::ObjectNotSet, kSource, "Object variable not set");
    // A late reply of an earlier download must not end this one.
    getTag_ = 0;
    // The ID travels unencoded: a blank in it would shift every field behind it.
    if (id.empty() || id.find_first_of(" \r\n\t") != std::string::npos)
      Platform::Raise(Platform::InvalidArgument, kSource, "Invalid map ID: \"" + id + "\"");
    // Storm cells and observations are asked for the regions and states of their filter.
    std::shared_ptr<NBRConfig::Filter> filter;
    if (const auto& st = Config->STConfig) {
      if (id == "STSA" && st->StormAttributesConfig) filter = st->StormAttributesConfig->ViewFilter;
      if (id == "STOBS" && st->METARConfig) filter = st->METARConfig->DownloadFilter;
    }
    if (filter && filter->Action != NBRConfig::FilterAction::Disabled)
      url = RegionFilter::AppendQuery(url, RegionFilter::BuildFilterQuery(static_cast<std::int32_t>(filter->Action),
                                                                          Texts(*filter->RegionCollection),
                                                                          Texts(*filter->StateCollection)));
    EnsureEngine();
    // A restart or a cancel while it waited for the engine has ended this download.
    if (!*alive || status_ != DownloadStatus::Busy) return;
    Send(Protocol::BuildGet({url, id, m.LastUpdated, m.Username, m.Password, m.Headers}), byteLimit);
  } catch (...) {
    // Nothing was sent (also when no engine could be started), so no reply will ever free the
    // controller: it is free now.
    if (*alive) status_ = DownloadStatus::Ready;
    throw;
  }
  quietSince_ = clock_->UtcNow();
}

void DownloadController::AskAgainIfQuiet() {
  if (status_ != DownloadStatus::Busy || getTag_ == 0 || !UDP) return;
  if (SecondsSince(quietSince_) <= kQuietSeconds) return;
  quietSince_ = clock_->UtcNow();
  // Served in order behind the "GET": "REBROADCAST" brings its final reply again (a
  // completed file is not fetched twice), and the "Ready" of the "STATUS" behind it proves
  // the "GET" has ended, should that repeat be lost as well or the "GET" never have
  // arrived. One ask per quiet interval, so a lost answer only delays the next.
  try {
    Broadcast(std::string(Protocol::kRebroadcast));
    Broadcast(std::string(Protocol::kStatus));
  } catch (...) {
    // No caller to tell; the next quiet interval asks again.
  }
}

bool DownloadController::SentAfterGet(std::uint32_t tag) const {
  // Tags count up from the "GET"'s (wrapping, as the counter does).
  const std::uint32_t since = tag - getTag_;
  return since != 0 && since <= lastTag_ - getTag_;
}

void DownloadController::ReadPending() {
  if (!UDP) return;
  const std::shared_ptr<bool> alive = alive_;
  while (*alive && UDP) {
    std::optional<UdpPort::Datagram> d = UDP->Receive();
    if (!d) return;
    // Only the engine, sealed with its secret, is heard.
    if (!(d->Sender == engine_)) continue;
    std::optional<Envelope::Opened> opened = Envelope::Open(secret_, d->Text, Envelope::Direction::Reply);
    if (!opened) continue;
    UDP_DataIn(opened->Tag, opened->Text);
  }
}

void DownloadController::UDP_DataIn(std::uint32_t tag, const std::string& datagram) {
  const std::shared_ptr<bool> alive = alive_;
  AwaitingReply = false;
  engineAnswered_ = true;
  quietSince_ = clock_->UtcNow();
  const bool justStarted = starting_;
  if (starting_) EndStart();
  WatchEngineEnd();
  OnMessageReceived.Raise(datagram);
  if (!*alive) return;
  if (justStarted) OnEngineReady.Raise();
  if (!*alive) return;
  const Protocol::Reply reply = Protocol::ReadReply(datagram);
  if (getTag_ == 0) return;
  if (tag != getTag_) {
    // The engine serves one command at a time in arrival order: the answer to a command
    // sent after the "GET" comes after the GET's final reply, so that reply was lost.
    if (!SentAfterGet(tag)) return;  // a late reply of something before the "GET"
    getTag_ = 0;
    if (status_ != DownloadStatus::Busy) return;  // cancelled: nobody waits for it
    OnDownloadError.Raise(static_cast<std::int16_t>(Protocol::kReplyLost),
                          "The Download Engine ended the download, but its final reply was lost.");
    if (*alive) status_ = DownloadStatus::Ready;
    return;
  }
  switch (reply.Kind) {
    case Protocol::ReplyKind::Progress:
      OnDownloadProgress.Raise(reply.Received, reply.Total);
      return;
    case Protocol::ReplyKind::Complete:
      getTag_ = 0;
      OnDownloadComplete.Raise(reply.LastModified);
      break;
    case Protocol::ReplyKind::NotUpdated:
      getTag_ = 0;
      OnNotUpdated.Raise();
      break;
    case Protocol::ReplyKind::Error:
      getTag_ = 0;
      OnDownloadError.Raise(reply.ErrorCode, reply.Description);
      break;
    default:
      return;
  }
  if (*alive) status_ = DownloadStatus::Ready;
}

}  // namespace NBRDownload
