#include "TerminationRequest.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include "MainForm.h"

namespace NBRClient {

namespace {

int wakePair[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakePair[1], &byte, 1);
}

}  // namespace

bool OnTerminationRequest(QObject* owner, std::function<void()> onRequest) {
  if (wakePair[0] >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakePair) != 0) return false;
  auto* notifier = new QSocketNotifier(wakePair[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [onRequest = std::move(onRequest)] {
    char byte = 0;
    [[maybe_unused]] const ssize_t ignored = read(wakePair[0], &byte, 1);
    onRequest();
  });
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  return true;
}

void EndAfterSaves(MainForm* form) {
  if (form && !form->Unloaded()) form->Form_Unload();
  // A quit request goes through the windows, and an open modal dialog keeps the program
  // running; ending the loops themselves does not ask them.
  QCoreApplication::exit(0);
}

}  // namespace NBRClient
