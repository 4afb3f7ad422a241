#include "ConsoleWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QFontInfo>
#include <QKeyEvent>
#include <QScrollBar>

#include "WindowServices/tests/QtApp.h"

namespace NBRClient {
namespace {

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Testing::App();
    folder_ = std::filesystem::temp_directory_path() / ("nbrclient_console_window_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    console_ = std::make_shared<Console>(folder_);
  }
  void TearDown() override {
    console_.reset();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  std::shared_ptr<Console> console_;
};

TEST_F(ConsoleWindowTest, FollowsTheConsoleWithItsNewestText) {
  console_->OutputLine("Nimbrel starting...");
  ConsoleWindow window(console_);
  EXPECT_EQ(window.windowTitle(), "Console");
  EXPECT_EQ(window.Text()->toPlainText(), "\n Nimbrel starting...");

  console_->OutputLine("Configuration Manager ");
  console_->Output("v2.5.0");
  console_->OutputError("Startup", 53, "File not found");
  EXPECT_EQ(window.Contents(), QString::fromStdString(console_->GetOutput()));
  EXPECT_TRUE(window.Text()->toPlainText().endsWith(" *** Startup error [53]: File not found (" +
                                                    window.Text()->toPlainText().right(7).left(5) + ")."));
  EXPECT_EQ(window.Text()->textCursor().position(), window.Text()->toPlainText().size());

  window.resize(480, 160);
  window.show();
  EXPECT_TRUE(window.grab().save(Testing::PicturePath("ConsoleWindow.png")));
}

// The console's columns line up on this machine's fonts, whatever they are.
TEST_F(ConsoleWindowTest, TheTextIsInAFixedPitchFace) {
  ConsoleWindow window(console_);
  const QFontInfo face(window.Text()->font());
  EXPECT_TRUE(face.fixedPitch()) << face.family().toStdString();
}

TEST_F(ConsoleWindowTest, LatePaneShowsTheWholeRunUntilItsFirstOutputOrActivation) {
  const std::string line(98, 'x');
  for (int i = 0; i < 150; ++i) console_->OutputLine(line);  // 15150 characters
  const qsizetype whole = static_cast<qsizetype>(console_->GetOutput().size());
  ASSERT_GT(whole, ConsoleWindow::kMaxCharacters);
  {
    ConsoleWindow window(console_);
    EXPECT_EQ(window.Contents().size(), whole);
    console_->Output("!");
    EXPECT_EQ(window.Contents().size(), ConsoleWindow::kMaxCharacters);
    EXPECT_TRUE(window.Contents().endsWith(QString::fromStdString(line) + "!"));
  }
  ConsoleWindow window(console_);
  EXPECT_EQ(window.Contents().size(), whole + 1);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  EXPECT_EQ(window.Contents().size(), ConsoleWindow::kMaxCharacters);
  EXPECT_EQ(window.Text()->textCursor().position(), window.Text()->toPlainText().size());
}

TEST_F(ConsoleWindowTest, OutputsAddedOneByOneShowWhatTheWholeTextShows) {
  ConsoleWindow following(console_);
  following.resize(480, 160);
  for (int i = 0; i < 40; ++i) {
    console_->OutputLine("Component " + std::to_string(i) + " ");
    console_->Output(i % 2 ? "v2.5.0" : "");
  }
  console_->Output("\r");
  console_->Output("\n CR LF split between two outputs");
  ConsoleWindow whole(console_);
  whole.resize(480, 160);
  EXPECT_EQ(following.Text()->toPlainText(), whole.Text()->toPlainText());
  EXPECT_EQ(following.Text()->document()->blockCount(), whole.Text()->document()->blockCount());
  EXPECT_EQ(following.Text()->textCursor().position(), following.Text()->toPlainText().size());

  following.show();
  whole.show();
  const QImage followed = following.grab().toImage();
  EXPECT_TRUE(followed.save(Testing::PicturePath("ConsoleWindowFollowing.png")));
  EXPECT_EQ(followed, whole.grab().toImage());
}

// A flood of outputs past the pane's limit: after each, the box shows the newest text as
// the whole text would show it, line ends split by the cut or between outputs included.
TEST_F(ConsoleWindowTest, AFloodShowsTheNewestTextAsTheWholeTextWould) {
  ConsoleWindow following(console_);
  following.resize(480, 160);
  const auto shownAsWhole = [&] { return QString(following.Contents()).replace("\r\n", "\n"); };
  for (int i = 0; i < 600; ++i) {
    console_->OutputError("ReportSummaryWindow:STM_OnReportUpdate", 13, std::string(static_cast<size_t>(i % 37), 'x'));
    if (i % 7 == 0) console_->Output(" and more");
    if (i % 11 == 0) {
      console_->Output("\r");
      console_->Output("\n split");
    }
    ASSERT_LE(following.Contents().size(), ConsoleWindow::kMaxCharacters);
    ASSERT_EQ(following.Text()->toPlainText(), shownAsWhole()) << "after output " << i;
  }
  // The cut falls once between the CR and the LF of a line end.
  for (int i = 0; i < 200; ++i) {
    console_->Output("\r\n" + std::string(static_cast<size_t>(i % 3), 'y'));
    ASSERT_EQ(following.Text()->toPlainText(), shownAsWhole()) << "after line end " << i;
  }
  EXPECT_EQ(following.Contents(), QString::fromStdString(console_->GetOutput()).right(ConsoleWindow::kMaxCharacters));
  EXPECT_EQ(following.Text()->textCursor().position(), following.Text()->toPlainText().size());
}

TEST_F(ConsoleWindowTest, KeysGoToTheMainWindowAndAreConsumed) {
  ConsoleWindow window(console_);
  int pressed = 0;
  Qt::KeyboardModifiers shift;
  QObject::connect(&window, &ConsoleWindow::keyDown, [&](int key, Qt::KeyboardModifiers modifiers) {
    pressed = key;
    shift = modifiers;
  });
  QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::ShiftModifier, "");
  QApplication::sendEvent(window.Text(), &key);
  EXPECT_EQ(pressed, Qt::Key_F5);
  EXPECT_EQ(shift, Qt::ShiftModifier);
}

TEST_F(ConsoleWindowTest, ClosedPaneNoLongerListens) {
  auto window = std::make_unique<ConsoleWindow>(console_);
  EXPECT_EQ(console_->OutputEvent.HandlerCount(), 1u);
  window.reset();
  EXPECT_EQ(console_->OutputEvent.HandlerCount(), 0u);
  console_->OutputLine("after the pane closed");
}

}  // namespace
}  // namespace NBRClient
