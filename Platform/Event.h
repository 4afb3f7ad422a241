#pragma once
// A synchronous multicast event: a component tells every listener at once. Handlers run in the
// order they connected; a handler may connect, disconnect (itself or others) or raise the
// event again while it is being raised. A handler disconnected during a raise is not called
// afterwards in that raise; one connected during a raise is called from the next raise on.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Connection = std::uint64_t;

  Connection Connect(Handler handler) {
    auto slot = std::make_shared<Slot>(Slot{++lastId_, std::move(handler), true});
    slots_.push_back(slot);
    return slot->id;
  }

  void Disconnect(Connection id) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->connected = false;
        slots_.erase(it);
        return;
      }
    }
  }

  void DisconnectAll() {
    for (auto& slot : slots_) slot->connected = false;
    slots_.clear();
  }

  size_t HandlerCount() const { return slots_.size(); }

  // Arguments are passed as declared: declare reference types (Event<std::string&>) for
  // events whose handlers may change what the raiser reads back.
  void Raise(Args... args) {
    const std::vector<std::shared_ptr<Slot>> snapshot = slots_;
    // Each handler gets the arguments as lvalues: forwarding would move a value argument
    // (a shared record) into the first handler and leave the others an empty one.
    for (const auto& slot : snapshot) {
      if (slot->connected) slot->handler(args...);
    }
  }

 private:
  struct Slot {
    Connection id;
    Handler handler;
    bool connected;
  };
  std::vector<std::shared_ptr<Slot>> slots_;
  Connection lastId_ = 0;
};

// Disconnects when it goes out of scope, so a subscriber that dies first is never called.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  template <typename... Args>
  ScopedConnection(Event<Args...>& event, typename Event<Args...>::Connection id)
      : disconnect_([&event, id] { event.Disconnect(id); }) {}
  ScopedConnection(ScopedConnection&& other) noexcept : disconnect_(std::move(other.disconnect_)) {
    other.disconnect_ = nullptr;
  }
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      Reset();
      disconnect_ = std::move(other.disconnect_);
      other.disconnect_ = nullptr;
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { Reset(); }
  void Reset() {
    if (disconnect_) disconnect_();
    disconnect_ = nullptr;
  }

 private:
  std::function<void()> disconnect_;
};

}  // namespace Platform
