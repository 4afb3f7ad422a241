#pragma once
// The update check's fetch of the version file, on a thread of its own: a slow site, proxy or
// resolver holds the fetch, never the window. The reply is handed back on the window's
// thread. One fetch at a time: a check asked for while one is under way is answered by it.
// An end cancels the fetch and waits for its thread; no reply is handed back after it.
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "WebGet.h"

namespace NBRClient {

class UpdateCheck : public QObject {
 public:
  // Takes the reply on the window's thread; userAsked when the user asked for any of the
  // checks it answers.
  using Answer = std::function<void(const WebGetReply& reply, bool userAsked)>;

  explicit UpdateCheck(Answer answer);
  ~UpdateCheck() override;
  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;

  // True from Start until the reply is handed back or the check is ended.
  bool Running() const { return worker_.joinable(); }
  // A check asked for now is answered by the fetch under way; false when none is.
  bool Join(bool userAsked);
  // Starts the fetch. libcurl must have been opened on this (the window's) thread before.
  void Start(const NBRDownload::CurlApi& curl, WebGetRequest request, bool userAsked);
  // Cancels the fetch under way and waits for its thread: the walk sees a cancel within 0.1 s.
  void End();

 private:
  using Cancel = std::shared_ptr<std::atomic<bool>>;
  void Deliver(const Cancel& fetch, const WebGetReply& reply);

  Answer answer_;
  std::thread worker_;
  Cancel cancel_;  // the fetch under way's
  bool userAsked_ = false;
};

}  // namespace NBRClient
