// The download engine: started by the client's download controller, it serves the engine
// protocol on the UDP port of the connection settings until "SHUTDOWN", or until the
// client that started it is gone.
#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ConfigurationManager.h"
#include "Convert.h"
#include "Engine.h"
#include "EngineLauncher.h"
#include "Envelope.h"
#include "Error.h"
#include "EngineFolderLock.h"
#include "MainForm.h"
#include "PartFiles.h"
#include "Paths.h"
#include "SettingsStore.h"
#include "Transfer.h"
#include "TransferAllowance.h"
#include "UdpPort.h"

namespace {

// The secret arrives as the first line of the standard input, which the client keeps open
// for as long as it lives. Nothing else may start the engine.
std::optional<std::string> ReadSecret() {
  if (isatty(STDIN_FILENO)) return std::nullopt;
  std::string line;
  char c = 0;
  while (line.size() <= 64) {
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got <= 0 || c == '\n') break;
    line += c;
  }
  if (!NBRDownload::Envelope::IsValidSecret(line)) return std::nullopt;
  return line;
}

// The client's end of the standard input is a socket: a line written back reaches it.
void ReportToClient(const std::string& line) {
  const std::string text = line + "\n";
  (void)send(STDIN_FILENO, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool HasScreen() {
  return std::getenv("QT_QPA_PLATFORM") != nullptr || std::getenv("DISPLAY") != nullptr ||
         std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> secret = ReadSecret();
  if (!secret) {
    std::cerr << "NBRDLE: the download engine is started by the Nimbrel client.\n";
    return 2;
  }

  const std::filesystem::path programFolder = Platform::ResolveProgramFolder(Platform::HomeArgument(argc, argv));
  NBRDLE::EngineSettings settings;
  try {
    NBRConfig::ConfigurationManager config;
    config.Load((programFolder / "app.config").string());
    const NBRConfig::ConnConfig& conn = *config.ConnConfig;
    settings.Host = conn.UDPServerHost;
    settings.Port = conn.UDPServerPort;
    const std::string limit = Platform::DefaultSettingsStore().Get(
        "Nimbrel 2.5", "DownloadEngine", "MaxDownloadSize", std::to_string(NBRDLE::kDefaultMaxDownloadSize));
    const auto [end, ec] = std::from_chars(limit.data(), limit.data() + limit.size(), settings.MaxDownloadSize);
    if (ec != std::errc() || end != limit.data() + limit.size() || settings.MaxDownloadSize <= 0)
      Platform::Raise(Platform::InvalidArgument, "NBRDLE",
                      "DownloadEngine\\MaxDownloadSize must be a number of bytes above 0, not \"" + limit + "\"");
    std::vector<std::string> refusals;  // the client reports them too, in its console
    settings.Allowance = NBRDownload::TransferAllowance::FromSettings(Platform::DefaultSettingsStore(), &refusals);
    settings.Proxy = NBRDownload::ConfiguredProxy(&conn, &refusals);
    for (const std::string& refusal : refusals) std::cerr << "NBRDLE: " << refusal << "\n";
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), "NBRDLE");
    std::cerr << "NBRDLE: cannot read the settings: " << e.Description() << "\n";
    ReportToClient("cannot read its settings");
    return 1;
  }

  // Before the port is bound and Temp is cleared: another engine on this folder may be in the
  // middle of a download there. Its "port in use" would not stop us (a free port serves as
  // well), so the folder itself is locked.
  std::optional<NBRDownload::EngineFolderLock> folderLock;
  try {
    folderLock.emplace(NBRDownload::EngineFolderLock::Take(programFolder));
    if (!folderLock->FolderUnlocked().empty()) std::cerr << "NBRDLE: " << folderLock->FolderUnlocked() << "\n";
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), "NBRDLE");
    std::cerr << "NBRDLE: " << e.Description() << "\n";
    ReportToClient(e.Description());
    return 1;
  }

  // Without a screen the engine still serves; its window is simply never shown.
  if (!HasScreen()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  NBRDLE::Engine engine(settings, *secret, programFolder);
  try {
    engine.Start();
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), "NBRDLE");
    std::cerr << "NBRDLE: " << e.Description() << "\n";
    // The client waits for an answer on the port; tell it over the input why none comes.
    ReportToClient(e.Number() == NBRDownload::UdpPort::kAddressInUse ? "port in use" : "cannot open its UDP port");
    return 1;
  }
  // The port is bound: the client's "STATUS" can no longer be lost, so it may ask now. A free
  // port taken in place of the configured one is named, and the client asks there.
  const std::uint16_t bound = engine.LocalEndpoint().Port();
  ReportToClient(bound == settings.Port ? std::string(NBRDownload::kEngineListening) : NBRDownload::ListeningReport(bound));
  // Under the engine's lock, so no live engine of the folder writes them; a part file still
  // held is left all the same.
  NBRDownload::RemoveStalePartFiles(programFolder / "Temp");

  NBRDLE::MainForm form(engine);
  // exit, not quit: quit first asks every window to close, and this window refuses (closing
  // it only hides it), so wherever it shows, on a screen without a tray, the engine would
  // serve on.
  const auto end = [&form] {
    form.RemoveTrayIcon();
    QCoreApplication::exit(0);
  };
  QObject::connect(&engine, &NBRDLE::Engine::shutdownRequested, &app, end);

  // The client holds the other end of the standard input: when it closes, the client is
  // gone and so is the reason to serve.
  QSocketNotifier clientGone(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&clientGone, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (got <= 0) {
      clientGone.setEnabled(false);
      engine.Abort();
      end();
    }
  });

  form.Minimize();
  return app.exec();
}
