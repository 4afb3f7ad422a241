/*
 * Starts the editor: the constructor fills in missing services, and Main then builds the settings,
 * the map manager and the main window in that order, since the window reaches the other two
 * through this object.
 */
#include "Global.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include "Branding.h"
#include "MainForm.h"

namespace NBRCatalogEditor {

Global::Global(Options options) : options_(std::move(options)) {
  // One desktop object can fill both roles, as it implements both interfaces; a caller that
  // supplies one of them still gets the desktop for the other.
  if (!options_.Prompt || !options_.Questions) {
    auto desktop = std::make_shared<DesktopEditorPrompt>();
    if (!options_.Prompt) options_.Prompt = desktop;
    if (!options_.Questions) options_.Questions = desktop;
  }
  if (!options_.Clock) options_.Clock = &Platform::SystemClock::Instance();
}

Global::~Global() {
  // The windows hold references into the managers: they go first.
  frmMain.reset();
}

std::filesystem::path Global::AppPath() const {
  // Before Main has set up the settings, or when their path is empty, the program folder stands
  // in.
  if (g_ConfigurationManager && !g_ConfigurationManager->AppConfig->AppPath.empty())
    return g_ConfigurationManager->AppConfig->AppPath;
  return options_.ProgramFolder;
}

void Global::Main() {
  // The editor's windows and dialogs carry the client's icon: both are one program to the user.
  QApplication::setWindowIcon(NBRClient::ProgramIcon());
  g_ConfigurationManager = std::make_unique<NBRConfig::ConfigurationManager>();
  g_ConfigurationManager->AppConfig->AppPath = options_.ProgramFolder.string();
  g_ConfigurationManager->Load((options_.ProgramFolder / "app.config").string());
  g_MapManager = std::make_unique<NBRMap::MapManager>(*options_.Clock);

  frmMain = std::make_unique<MainForm>(*this);
  frmMain->Form_Load();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    frmMain->move(area.x() + (area.width() - frmMain->width()) / 2, area.y() + (area.height() - frmMain->height()) / 2);
  }
  frmMain->show();
}

}  // namespace NBRCatalogEditor
