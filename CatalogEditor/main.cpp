// The Nimbrel catalog editor: `NBRCatalogEditor [--home DIR] [CATALOG]`. The program folder
// (the client's data root) holds app.config and the layout; the rest of the command line,
// taken whole, names the catalog to open.
#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "Error.h"
#include "Global.h"
#include "MainForm.h"
#include "Paths.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &byte, 1);
}

// The command line without "--home DIR": the catalog file, unchanged.
std::string CatalogArgument(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--home") {
      ++i;
      continue;
    }
    if (argument.rfind("--home=", 0) == 0) continue;
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // A polite request to end waits in the pipe until the window can close.
  const bool piped = socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0;
  if (piped) {
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
  }
  QApplication app(argc, argv);
  app.setApplicationName("NBRCatalogEditor");
  app.setQuitOnLastWindowClosed(true);

  NBRCatalogEditor::Global::Options options;
  options.CommandLine = CatalogArgument(argc, argv);
  try {
    options.ProgramFolder = Platform::ResolveProgramFolder(Platform::HomeArgument(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "NBRCatalogEditor: cannot use the program folder: " << e.what() << "\n";
    return 1;
  }
  NBRCatalogEditor::Global global(std::move(options));
  try {
    global.Main();
  } catch (...) {
    const Platform::Error error = Platform::AsError(std::current_exception(), "NBRCatalogEditor");
    std::cerr << "NBRCatalogEditor: cannot start: " << error.Description() << " IN " << error.Source() << ".\n";
    return 1;
  }

  if (piped) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&global] {
      char byte = 0;
      [[maybe_unused]] const ssize_t ignored = read(signalPipe[0], &byte, 1);
      if (global.frmMain) global.frmMain->close();
    });
  }
  return app.exec();
}
