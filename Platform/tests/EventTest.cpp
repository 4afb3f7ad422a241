/*
 * Checks Event, which calls its connected handlers in order on Raise, and above all what happens
 * when handlers connect, disconnect or raise again while a raise is running. The handlers record
 * their calls in local variables, and the tests compare those records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Event.h"

using namespace Platform;

TEST(EventTest, HandlersRunInOrderWithReferenceArguments) {
  Event<std::string&> event;
  event.Connect([](std::string& s) { s += "a"; });
  event.Connect([](std::string& s) { s += "b"; });
  std::string text;
  event.Raise(text);
  EXPECT_EQ(text, "ab");
}

TEST(EventTest, EveryHandlerGetsAValueArgument) {
  Event<std::shared_ptr<std::string>> event;
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i)
    event.Connect([&seen](std::shared_ptr<std::string> s) { seen.push_back(s ? *s : "(none)"); });
  event.Raise(std::make_shared<std::string>("record"));
  EXPECT_EQ(seen, (std::vector<std::string>{"record", "record", "record"}));
}

TEST(EventTest, DisconnectDuringRaise) {
  Event<> event;
  std::vector<int> calls;
  // Declared ahead because the first handler captures it by reference; it gets its real value
  // before the first Raise.
  Event<>::Connection second = 0;
  event.Connect([&] {
    calls.push_back(1);
    event.Disconnect(second);  // the later handler must not run in this raise
  });
  second = event.Connect([&] { calls.push_back(2); });
  event.Raise();
  event.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1, 1}));
}

TEST(EventTest, SelfDisconnectConnectAndReraiseDuringRaise) {
  Event<int> event;
  std::vector<int> calls;
  Event<int>::Connection self = 0;
  self = event.Connect([&](int depth) {
    calls.push_back(depth);
    // The handler goes on using its captures after this, so the event must keep a disconnected
    // handler alive until it returns.
    event.Disconnect(self);
    event.Connect([&](int d) { calls.push_back(100 + d); });
    if (depth == 0) event.Raise(1);  // re-entrant raise sees the new handler only
  });
  event.Raise(0);
  // The outer raise does not run the handler added during it, or 100 would follow 101.
  EXPECT_EQ(calls, (std::vector<int>{0, 101}));
  calls.clear();
  event.Raise(2);
  EXPECT_EQ(calls, (std::vector<int>{102}));
}

TEST(EventTest, ScopedConnectionDisconnectsOnScopeExit) {
  Event<> event;
  int count = 0;
  {
    ScopedConnection c(event, event.Connect([&] { ++count; }));
    event.Raise();
  }
  event.Raise();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(event.HandlerCount(), 0u);
}
