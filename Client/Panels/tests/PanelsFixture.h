/*
 * Gives each pane test a world of its own. SetUp installs an in-memory settings store and points
 * the process-wide ClientContext at the fixture's configuration, clock, error controller and a
 * temporary folder; TearDown resets the context and deletes the folder. MakeHost ties the same
 * configuration, data manager, menu actions and popup to a HostRecord, so what a pane asks of its
 * host lands in the record, where the test reads it. Because the context is shared by the process,
 * a value a test sets there lasts only until the next Reset.
 */
#pragma once
// A storm data manager on a fixed clock, the client context the formatters read, and a host
// that records what the panes ask of the main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTreeView>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Console.h"
#include "DateTime.h"
#include "ErrorController.h"
#include "WindowServices/tests/QtApp.h"
#include "SettingsStore.h"
#include "StormTrackingManager.h"
#include "SummaryWindow.h"

namespace NBRClient::Testing {

// What the main window saw of one pane.
struct HostRecord {
  std::vector<std::pair<int, int>> keys;
  std::string caption;
  bool paneSelected = false;
  int paneSelections = 0;
  std::vector<std::string> opened;
};

// The application exists before the fixture's tools and popup are made.
struct WithApp {
  WithApp() { App(); }
};

// Base classes are built before members, which is why WithApp is a base: QMenu is a widget and
// cannot be made until a QApplication exists.
class PanelsTest : private WithApp, public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<Platform::MemorySettingsStore>();
    Platform::SetDefaultSettingsStore(settings_);
    // The process id and the test name together keep test processes that run side by side out of
    // each other's folder, which TearDown deletes whole.
    folder_ = std::filesystem::temp_directory_path() /
              ("nbr_panels_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    auto& context = ClientContext::Instance();
    context.Reset();
    errors_ = std::make_shared<ErrorController>(folder_);
    context.errorController = errors_;
    context.configurationManager = config_;
    context.programFolder = folder_;
    context.clock = &clock_;
    // With no offset the panes show UTC, so a time of 22:00 is expected as 10:00 PM.
    config_->AppConfig->LocalTime = 0;
  }
  void TearDown() override {
    ClientContext::Instance().Reset();
    std::filesystem::remove_all(folder_);
  }

  // The callbacks hold the record by reference and some hold the fixture, so the record must be
  // declared before the pane that uses the host and outlive it.
  SummaryWindow::Host MakeHost(HostRecord& record) {
    SummaryWindow::Host host;
    host.StormTracking = stm_;
    host.Config = config_;
    host.cmdSummaryCenter = &center_;
    host.cmdSummaryDetails = &details_;
    host.SummaryWindowPopup = &popup_;
    host.WebSite = "https://www.nimbrel.example";
    host.Window_KeyDown = [&record](int key, int shift) { record.keys.emplace_back(key, shift); };
    host.GPSActive = [this] { return gpsActive_; };
    host.GPS = [this] { return gps_; };
    host.SetCaption = [&record](const std::string& caption) { record.caption = caption; };
    host.PaneSelected = [&record] { return record.paneSelected; };
    host.SelectPane = [&record] {
      record.paneSelected = true;
      ++record.paneSelections;
    };
    host.OpenURL = [&record](const std::string& url) { record.opened.push_back(url); };
    return host;
  }

  // The console's text so far.
  std::string ConsoleText() const { return errors_->GetConsole()->GetOutput(); }

  Platform::FixedClock clock_{Platform::MakeDate(2024, 5, 20, 22, 30)};
  std::shared_ptr<Platform::MemorySettingsStore> settings_;
  std::filesystem::path folder_;
  std::shared_ptr<ErrorController> errors_;
  std::shared_ptr<NBRConfig::ConfigurationManager> config_ = std::make_shared<NBRConfig::ConfigurationManager>();
  // Members are initialised in the order they are declared, so clock_ has to stay above this one.
  std::shared_ptr<NBRSTManager::StormTrackingManager> stm_ =
      std::make_shared<NBRSTManager::StormTrackingManager>(clock_);
  QAction center_{"Center"};
  QAction details_{"Details"};
  QMenu popup_;
  bool gpsActive_ = false;
  SummaryWindow::GPSFix gps_;

 public:
  PanelsTest() {
    popup_.addAction(&center_);
    popup_.addAction(&details_);
  }
};

// A demo feed file of the project's demo data site.
inline std::string DemoFeed(const char* name) {
  return (std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "site" / "feeds" / name).string();
}

}  // namespace NBRClient::Testing
