#include "UpdateCheck.h"

#include <utility>

namespace NBRClient {

UpdateCheck::UpdateCheck(Answer answer) : answer_(std::move(answer)) {}

UpdateCheck::~UpdateCheck() { End(); }

bool UpdateCheck::Join(bool userAsked) {
  if (!Running()) return false;
  userAsked_ = userAsked_ || userAsked;
  return true;
}

void UpdateCheck::Start(const NBRDownload::CurlApi& curl, WebGetRequest request, bool userAsked) {
  if (Join(userAsked)) return;
  userAsked_ = userAsked;
  const Cancel cancel = std::make_shared<std::atomic<bool>>(false);
  cancel_ = cancel;
  worker_ = std::thread([this, &curl, request = std::move(request), cancel] {
    WebGetReply reply = WebGet(curl, request, *cancel);
    if (cancel->load()) return;
    // This object outlives the thread (its end joins it); the reply waits in its queue.
    QMetaObject::invokeMethod(
        this, [this, cancel, reply = std::move(reply)] { Deliver(cancel, reply); }, Qt::QueuedConnection);
  });
}

void UpdateCheck::End() {
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) worker_.join();
  cancel_.reset();
  userAsked_ = false;
}

void UpdateCheck::Deliver(const Cancel& fetch, const WebGetReply& reply) {
  // A reply that was on its way when the check ended is no one's.
  if (fetch != cancel_) return;
  worker_.join();  // it has handed its reply over
  cancel_.reset();
  const bool userAsked = std::exchange(userAsked_, false);
  // The answer may wait on a question: a new check may start meanwhile, and nothing of this
  // object is touched after it.
  const Answer answer = answer_;
  answer(reply, userAsked);
}

}  // namespace NBRClient
