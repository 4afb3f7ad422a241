#pragma once
// The settings dialogs over a fresh program folder: a configuration, a console writing its
// logs there, an in-memory settings store and a scripted prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QTreeWidget>

#include "ClientContext.h"
#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "ErrorController.h"
#include "WindowServices/tests/QtApp.h"
#include "WindowServices/tests/TestPrompt.h"
#include "SettingsStore.h"

namespace NBRClient::Testing {

inline std::filesystem::path NewTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nbrdialogs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A control of a window by its name; a failure when there is none.
template <typename T>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (!control) ADD_FAILURE() << "no control " << name;
  return control;
}

// A page of the configuration dialog as a person sees it, saved as `file`: the page chosen is
// the one shown, and it and the tree beside it are drawn. Gives the picture.
inline QImage ExpectPageShown(ConfigForm& form, int page, const std::string& file) {
  const QImage shot = Shot(form, file.c_str());
  EXPECT_EQ(form.CurrentPage(), page);
  const auto* pages = form.findChild<QStackedWidget*>();
  EXPECT_TRUE(pages && pages->currentWidget() && DrawnIn(shot, form, *pages->currentWidget())) << page;
  EXPECT_TRUE(DrawnIn(shot, form, *form.ConfigTree())) << page;
  return shot;
}

// Whether a text box shown in the window's picture holds `text`, drawn.
inline bool TextShown(const QImage& shot, const QWidget& window, const QString& text) {
  for (const QLineEdit* box : window.findChildren<QLineEdit*>())
    if (box->text() == text && DrawnIn(shot, window, *box)) return true;
  return false;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    folder = NewTempFolder();
    settings = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings);
    auto& context = ClientContext::Instance();
    context.Reset();
    context.errorController = std::make_shared<ErrorController>(folder);
    config = std::make_shared<NBRConfig::ConfigurationManager>();
    config->AppConfig->AppPath = folder.string();
    context.configurationManager = config;
  }
  void TearDown() override {
    ClientContext::Instance().Reset();
    QLocale::setDefault(QLocale::c());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  ConfigForm::Host MakeHost() {
    ConfigForm::Host host;
    host.Config = config;
    host.Prompt = &prompt;
    host.RefreshStormTracking = [this] { ++refreshes; };
    host.DeviceForPort = [](std::int16_t port) { return "/dev/ttyTEST" + std::to_string(port); };
    return host;
  }

  std::string ConsoleText() const { return ClientContext::Instance().GetConsole()->GetOutput(); }
  std::filesystem::path AppConfigFile() const { return folder / "app.config"; }

  std::filesystem::path folder;
  std::shared_ptr<Platform::MemorySettingsStore> settings;
  std::shared_ptr<NBRConfig::ConfigurationManager> config;
  TestPrompt prompt;
  int refreshes = 0;
};

}  // namespace NBRClient::Testing
