// The Nimbrel client: `NBRClient [--home DIR]`. The program folder (data root) holds the
// settings, catalogs, caches and logs; the download engine is started from beside this
// program with the same folder.
#include <QApplication>

#include <filesystem>
#include <iostream>

#include "GPSPane.h"
#include "Global.h"
#include "LargeBlocks.h"
#include "LaunchTrace.h"
#include "MainForm.h"
#include "Paths.h"
#include "SettingsDialogs.h"
#include "SummaryPanes.h"
#include "TerminationRequest.h"

namespace {

// The installed defaults that seed a new program folder.
std::filesystem::path InstalledDefaults() {
  return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" / "nimbrel";
}

}  // namespace

int main(int argc, char** argv) {
  NBRClient::KeepLargeBlocksMapped();
  NBRClient::LaunchTrace::Mark("main");
  QApplication app(argc, argv);
  NBRClient::LaunchTrace::Mark("application made");
  app.setQuitOnLastWindowClosed(true);

  std::filesystem::path folder;
  try {
    folder = Platform::ResolveProgramFolder(Platform::HomeArgument(argc, argv));
    std::filesystem::create_directories(folder);
    folder = std::filesystem::canonical(folder);
    std::error_code ec;
    if (std::filesystem::is_directory(InstalledDefaults(), ec)) Platform::SeedProgramFolder(folder, InstalledDefaults());
  } catch (const std::exception& e) {
    std::cerr << "NBRClient: cannot use the program folder: " << e.what() << "\n";
    return 1;
  }

  NBRClient::Global::Options options;
  options.ProgramFolder = folder;
  NBRClient::RegisterSettingsWindows(options.Windows);
  NBRClient::AddSummaryPanes(options.Windows);
  options.Windows.Panes["GPSWindow"] = NBRClient::MakeGPSWindow;
  NBRClient::Global global(std::move(options));
  switch (global.Main()) {
    case NBRClient::Global::StartResult::Quit: return 0;
    case NBRClient::Global::StartResult::Failed: return 1;
    case NBRClient::Global::StartResult::Ready: break;
  }

  // A polite request to end (from the session or a script) saves as closing the window does.
  NBRClient::OnTerminationRequest(&app, [&global] { NBRClient::EndAfterSaves(global.frmMain.get()); });
  const int rc = app.exec();
  if (global.frmMain && !global.frmMain->Unloaded()) global.frmMain->Form_Unload();
  return rc;
}
