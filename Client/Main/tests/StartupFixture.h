#pragma once
// The client started as the user starts it, over a program folder as a user has it, with the
// real download engine unless a test gives its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DownloadController.h"
#include "EngineLauncher.h"
#include "Fixture.h"
#include "Peers.h"
#include "QueueManager.h"
#include "SplashForm.h"
#include "WindowServices/tests/QtApp.h"

namespace NBRClient::Testing {

inline const std::filesystem::path kData = NBR_TEST_DATA;
inline const std::filesystem::path kDemo = std::filesystem::path(NBR_SOURCE_DIR) / "demo";

// Checks that every line appears in the text, each after the one before.
inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\"\n" << text;
    at = found + line.size();
  }
}

// The one message over the main window that tells the file notices, as the user sees it:
// shown, under "Your files", saying `told`; with `picture`, the window with the message over it
// is kept under that name. Null, a failure, where there is not exactly one message.
inline QMessageBox* NoticeOverTheWindow(MainForm& form, const std::string& told, const char* picture = nullptr) {
  const auto boxes = form.findChildren<QMessageBox*>();
  EXPECT_EQ(boxes.size(), 1);
  if (boxes.size() != 1) return nullptr;
  QMessageBox& box = *boxes[0];
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(box.windowTitle(), "Your files");
  EXPECT_EQ(box.text().toStdString(), told);
  if (picture) {
    QPixmap shown = Grab(form);
    {
      QPainter painter(&shown);
      painter.drawPixmap(box.frameGeometry().topLeft() - form.frameGeometry().topLeft(), box.grab());
    }
    EXPECT_TRUE(shown.save(PicturePath(picture)));
  }
  return &box;
}

class StartupTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    settings->Set("Nimbrel 2.5", "UserSettings", "GettingStarted", "False");
  }
  void TearDown() override {
    global.reset();
    ProgramFolderTest::TearDown();
  }

  // A program folder as a user has it: settings on a free engine port, a catalog, the
  // perimeters, the custom layers and the feed addresses.
  void SeedFolder() {
    std::string config = ReadText(kData / "app.config");
    const std::string port = "<udpserverport>8225</udpserverport>";
    config.replace(config.find(port), port.size(), "<udpserverport>" + std::to_string(NBRDownloadTest::FreeUdpPort()) + "</udpserverport>");
    WriteText(folder / "app.config", config);
    for (const char* file : {"perimeters.xml", "layers.xml", "stormtracking.config"})
      WriteText(folder / file, ReadText(kData / file));
    WriteText(folder / "catalogs" / "demo.nbr", ReadText(kData / "demo.nbr"));
  }

  // The client closed as the user closes it.
  void Exit() {
    global->frmMain->close();
    EXPECT_TRUE(global->frmMain->Unloaded());
    global.reset();
  }
  // What the user was told over the main window, a line each.
  std::string Notices() const {
    std::string all;
    for (const QString& text : prompt->notifications) all += text.toStdString() + "\n";
    return all;
  }

  Global::StartResult Start(NBRDownload::EngineLauncher* engine = nullptr) {
    Global::Options options;
    options.ProgramFolder = folder;
    options.Prompt = prompt;
    options.Windows = windows;
    if (engine) options.DownloadHost.Launcher = engine;
    global = std::make_unique<Global>(std::move(options));
    return global->Main();
  }

  // The demo's data and the picture of its plains map in the cache, opened at the start
  // without the disclaimer.
  void SeedLastMap() {
    std::filesystem::copy(kDemo / "data", folder / "data", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(folder / "Cache");
    std::filesystem::copy_file(kDemo / "site" / "maps" / "plains.png", folder / "Cache" / "DemoPlains_1.jpg");
    std::string config = ReadText(folder / "app.config");
    config.replace(config.find("<splash>True"), 12, "<splash>False");
    WriteText(folder / "app.config", config);
    settings->Set("Nimbrel 2.5", "UserSettings", "LastMap", "DemoPlains");
  }

  // Answers the disclaimer with "I Agree" (ticking "do not show" when asked).
  void AgreeAtDisclaimer(bool doNotShowAgain = false) {
    prompt->onModal = [doNotShowAgain](QDialog& dialog) {
      auto* splash = dynamic_cast<SplashForm*>(&dialog);
      if (!splash) return static_cast<int>(QDialog::Rejected);
      splash->show();
      splash->chkDoNotShow->setChecked(doNotShowAgain);
      splash->cmdAgree_Click();
      return splash->result();
    };
  }

  std::string ConsoleText() const { return ReadText(folder / "console.log"); }

  // The windows the start registers, as the program registers its own.
  WindowFactories windows;
  std::unique_ptr<Global> global;
};

// A map window's watch over the My Locations set it waits for; null where it waits for none.
inline QTimer* LocationsWatchOf(const QObject& window) {
  for (QTimer* timer : window.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
    if (timer->objectName().startsWith("My Locations read again")) return timer;
  return nullptr;
}

// Runs the client's events until `done` holds or `limitMs` have passed; whether it holds.
inline bool RunUntil(const std::function<bool()>& done, qint64 limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

// The client on the demo folder downloading one map only, from a slow address of a loopback
// server, which sends its first kilobyte and holds the rest until the test lets it go.
class SlowDownloadTest : public StartupTest {
 protected:
  static constexpr const char* kSlowMap = "DemoUSStates";

  // Starts the client with only the slow map queued, due at once, and waits for its first bytes.
  void StartTheSlowDownload() {
    SeedFolder();
    AgreeAtDisclaimer(true);
    std::filesystem::copy_file(kDemo / "site" / "maps" / "plains.png", site_.Path() / "slow.png");
    http_.emplace(site_.Path());
    ASSERT_EQ(Start(), Global::StartResult::Ready);
    NBRDownload::QueueManager& queue = *global->g_QueueManager;
    std::vector<std::string> others;
    for (const auto& entry : queue)
      if (entry && entry->ID != kSlowMap) others.push_back(entry->ID);
    for (const std::string& other : others) queue.Remove(other);
    ASSERT_NE(queue.Item(kSlowMap), nullptr);
    queue.Item(kSlowMap)->URL = global->g_MapManager->MapCollection()->Item(kSlowMap)->URL = http_->Url("/hold/slow.png");
    queue.Item(kSlowMap)->LastUpdated = 0;  // due at once
    std::int32_t received = 0;
    auto& progress = global->g_DownloadController->OnDownloadProgress;
    const Platform::ScopedConnection counting(
        progress, progress.Connect([&received](std::int32_t bytes, std::int32_t) { received = bytes; }));
    ASSERT_TRUE(RunUntil([&received] { return received > 0; }, 60000))
        << global->g_ErrorController->GetConsole()->GetOutput();
  }
  // The server sends the rest.
  void ReleaseTheSlowMap() { NBRDownloadTest::WriteFile(site_.Path() / "slow.png.release", ""); }

 private:
  NBRDownloadTest::TempFolder site_;
  std::optional<NBRDownloadTest::HttpPeer> http_;
};

}  // namespace NBRClient::Testing
