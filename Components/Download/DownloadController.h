#pragma once
// The client's side of the download engine: starts the engine program and makes sure it
// answers, turns a map into one "GET", passes on "CANCEL", "REBROADCAST" and any command,
// and turns every reply into events. `Status` tells the client's scheduler whether a
// download is under way.
//
// It waits for the engine without freezing the client: its host hands in an EventPump that
// keeps the client's own events running (the client's replies, timers and commands) and a
// clock. Tests hand in a fake engine through the launcher seam.
//
// Datagrams can be lost. A download whose engine has been silent for more than 10 seconds
// asks for the last reply again ("REBROADCAST", then "STATUS"), so a lost final reply
// arrives late instead of never. The engine serves commands in order, so an answer to a
// command sent after the "GET" proves that the "GET" has ended: a download without its
// final reply by then ends with error 1002. The ask before a "GET" is repeated every second,
// so one lost datagram never costs the engine; only an engine that answers none of them for
// more than 5 seconds is replaced, and OnEngineRestarting says why.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "ConfigurationManager.h"
#include "DateTime.h"
#include "EngineLauncher.h"
#include "Event.h"
#include "EventPump.h"
#include "Map.h"
#include "UdpPort.h"

namespace NBRDownload {

enum class DownloadStatus : std::int16_t { Ready = 0, Busy = 1 };

class DownloadController {
 public:
  // What the controller waits with; an empty member takes the default (poll on the socket,
  // the system clock, the engine as a child process).
  struct Host {
    EventPump* Pump = nullptr;
    const Platform::Clock* Clock = nullptr;
    EngineLauncher* Launcher = nullptr;
  };

  DownloadController();
  explicit DownloadController(Host host);
  // Sends "SHUTDOWN" (ignoring every error) and releases the port and the settings. Safe
  // also while a member of this controller waits further up the stack.
  ~DownloadController();
  DownloadController(const DownloadController&) = delete;
  DownloadController& operator=(const DownloadController&) = delete;

  std::string Version() const;
  // Sets Busy, adds the region filter query to the storm-cell and observation addresses and
  // sends the "GET" once the engine answers. Errors pass to the caller, an engine that could
  // not be started among them, with the status Ready again: nothing was sent. A `byteLimit`
  // above 0 is the most bytes the caller takes of this download: the engine stops there.
  void DownloadMap(const NBRMap::Map& m, std::int64_t byteLimit = 0);
  void CancelDownload();
  void Rebroadcast();
  // Keeps the settings, opens the port towards the engine, starts the engine and waits until
  // it answers (error 1001 when it does not).
  void Initialize(std::shared_ptr<NBRConfig::ConfigurationManager> Config);
  // As Initialize, without the wait: returns once the engine is started. Its first answer
  // raises OnEngineReady, a failed start OnEngineFailed (from the host's event loop). A
  // download asked for meanwhile waits for the answer before it sends anything.
  // A start after an earlier one is a restart: a download under way ends at once with
  // OnDownloadError kEngineRestarted, and the earlier engine is asked to end (its input
  // closed); the new one starts once it has, or once it has been killed after a second.
  void Start(std::shared_ptr<NBRConfig::ConfigurationManager> Config);
  // True from a start until the engine answers or the start fails (also while the engine
  // before it ends): the scheduler starts no download meanwhile.
  bool EngineStarting() const { return starting_; }
  DownloadStatus Status() const { return status_; }
  // Ends the engine this controller started (TaskID 0 or missing: the last one, and the
  // caller's variable receives its id). Any other process is left alone. Never fails.
  void KillProcess();
  void KillProcess(std::int32_t& TaskID);
  // Sends any command text to the engine.
  void Broadcast(const std::string& Command) { Send(Command, 0); }

  // The engine program; by default NBRDLE beside the running program.
  void SetEngineProgram(std::filesystem::path program) { engineProgram_ = std::move(program); }
  const std::filesystem::path& EngineProgram() const { return engineProgram_; }
  // The process id of the engine started last, 0 before the first start.
  std::int32_t EngineProcessID() const { return engineProcessId_; }
  // True when an engine other than the one this controller started holds the engine lock of
  // `programFolder`: Temp there holds that engine's downloads in progress. Never blocks.
  bool AnotherEngineServes(const std::filesystem::path& programFolder) const;

  // Reads every datagram that waits on the port and raises its events. The pump calls it
  // when the port has data outside a wait.
  void ReadPending();

  Platform::Event<const std::string&> OnMessageReceived;
  Platform::Event<std::int32_t, std::int32_t> OnDownloadProgress;
  Platform::Event<Platform::Date> OnDownloadComplete;
  Platform::Event<> OnNotUpdated;
  Platform::Event<std::int16_t, const std::string&> OnDownloadError;
  Platform::Event<> OnEngineReady;
  Platform::Event<std::int32_t, const std::string&> OnEngineFailed;
  // The engine that served ended without being asked: how ("exit status N", "signal N (NAME)").
  // Once the engine has answered, its end is watched (where the system can) until it is sent
  // "SHUTDOWN" or retired: an engine that ends without being asked is reaped and forgotten at
  // once, this event says how, and a download under way ends with OnDownloadError
  // kEngineEnded while a new engine starts for it. With no download under way, the next
  // download starts the new engine.
  Platform::Event<const std::string&> OnEngineEnded;
  // The engine that serves is replaced because it left every ask before a download unanswered
  // for more than 5 seconds (asked again each second), or because it was sent "SHUTDOWN": why.
  Platform::Event<const std::string&> OnEngineRestarting;

 private:
  using Step = void (DownloadController::*)();
  // What the host's loop calls for a watch or a tick: the steps in turn, each only while
  // this controller is alive (a step may destroy it).
  std::function<void()> WhileAlive(std::initializer_list<Step> steps);
  void Open(std::shared_ptr<NBRConfig::ConfigurationManager> config);
  // Where the engine listens: commands go there and only its datagrams are taken in.
  void Address(const UdpEndpoint& engine);
  // Starts the engine and waits until it answers: Launch, then WaitForStart.
  void StartDLE();
  // Broadcast, with the byte limit of a "GET" (0: the engine's own).
  void Send(const std::string& Command, std::int64_t byteLimit);
  // Ends the engine started before, starts a new one and asks it once it can hear; with
  // watchReports its reports are read from the host's loop (nobody waits for them).
  void Launch(bool watchReports);
  void WaitForStart();
  // Asks the engine started before to end and launches the next one once it has (or has
  // been killed); false when there is no such engine to wait for.
  bool RetireEngine();
  void LaunchAfterRetiring();
  void StopWatchingRetiring();
  // Ends the download under way as the engine that ran it goes, with error `number`.
  void EndDownloadAsEngineGoes(int number, const std::string& description);
  // Watches the end of the engine that serves; EngineEnded when it ends unasked.
  void WatchEngineEnd();
  void StopWatchingEnd();
  void EngineEnded();
  // One look at the start under way, without waiting: true once it has ended with the
  // engine's answer; raises error 1001 when the engine cannot start or stays silent.
  bool StartEnded();
  // StartEnded from the host's event loop, a failure raised as OnEngineFailed.
  void AdvanceStart();
  void EndStart();
  void StopWatchingReports();
  // Before every "GET": asks the engine, and replaces it when it stays silent.
  void EnsureEngine();
  // Lets the host run its events until the port has data or a short while has passed;
  // false when this controller was destroyed meanwhile.
  bool Pump(int fd);
  void UDP_DataIn(std::uint32_t tag, const std::string& datagram);
  std::int64_t SecondsSince(Platform::Date then) const;
  // Asks again for the last reply while a download waits on a quiet engine.
  void AskAgainIfQuiet();
  bool SentAfterGet(std::uint32_t tag) const;

  std::unique_ptr<EventPump> ownPump_;
  std::unique_ptr<EngineLauncher> ownLauncher_;
  EventPump* pump_ = nullptr;
  const Platform::Clock* clock_ = nullptr;
  EngineLauncher* launcher_ = nullptr;

  std::shared_ptr<NBRConfig::ConfigurationManager> Config;
  std::optional<UdpPort> UDP;
  UdpEndpoint configured_;  // the engine's address and port of the settings
  UdpEndpoint engine_;      // where the engine started last listens
  std::filesystem::path engineProgram_;
  DownloadStatus status_ = DownloadStatus::Ready;
  bool AwaitingReply = false;
  Platform::Date LastSent = 0;
  std::int32_t engineProcessId_ = 0;
  std::string secret_;
  std::uint32_t lastTag_ = 0;
  std::uint32_t getTag_ = 0;  // the "GET" whose replies count; 0 while none does
  // The last datagram of the engine or re-ask, whichever came later, during a download.
  Platform::Date quietSince_ = 0;
  // Set by the first authenticated reply of the engine started last: until then the port
  // may be held by another program, which gets nothing but "STATUS".
  bool engineAnswered_ = false;
  // A start under way: since when, whether the engine was asked yet, and the descriptor of
  // its reports while they are watched.
  bool starting_ = false;
  Platform::Date startedAt_ = 0;
  bool asked_ = false;
  bool reporting_ = false;  // the engine started last reports over its input
  int reportFd_ = -1;
  bool waiting_ = false;  // WaitForStart runs
  // While the engine before this start ends: the descriptor that tells it has ended, and
  // what went wrong launching the next one once it had, for the start's outcome.
  int retiringFd_ = -1;
  // The descriptor that tells the engine that serves has ended, watched once it has answered
  // until it is sent "SHUTDOWN".
  int endFd_ = -1;
  bool endAsked_ = false;
  std::exception_ptr launchFailure_;
  // Cleared on destruction, so that a wait further up the stack stops touching members.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace NBRDownload
