#pragma once
// A polite request to end (SIGTERM or SIGINT, from the session or a script) ends the client
// as closing its window would: the shut-down saves first, then the program, whatever modal
// dialog is open.
#include <functional>

class QObject;

namespace NBRClient {

class MainForm;

// Runs `onRequest` on the window thread for each request; the signal handler itself only
// wakes that thread. Installed once per process; false when it could not be.
bool OnTerminationRequest(QObject* owner, std::function<void()> onRequest);

// The shut-down saves of `form` (once), then the end of every running event loop, those of
// modal dialogs included, so that the application's own loop returns.
void EndAfterSaves(MainForm* form);

}  // namespace NBRClient
