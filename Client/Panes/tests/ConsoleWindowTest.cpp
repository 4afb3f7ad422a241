#include "ConsoleWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QFontInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>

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
  QApplication::processEvents();  // the turn's end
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
    window.Flush();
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
  // A turn of the event loop after each output.
  const auto output = [&](const std::string& text) {
    console_->Output(text);
    QApplication::processEvents();
  };
  for (int i = 0; i < 40; ++i) {
    output("\r\n Component " + std::to_string(i) + " ");
    output(i % 2 ? "v2.5.0" : "");
  }
  output("\r");
  output("\n CR LF split between two outputs");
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

// A flood of outputs past the pane's limit, the event loop turning after every few outputs or
// once at the end: after each turn the box shows the newest text as the whole text would show
// it, line ends split by the cut or between outputs included.
TEST_F(ConsoleWindowTest, AFloodShowsTheNewestTextAsTheWholeTextWouldAfterEveryTurn) {
  for (const int roundsPerTurn : {1, 7, 100, 100000}) {
    SCOPED_TRACE(roundsPerTurn);
    ConsoleWindow following(console_);
    following.resize(480, 160);
    const auto shownAsWhole = [&] { return QString(following.Contents()).replace("\r\n", "\n"); };
    int rounds = 0;
    const auto roundDone = [&] {
      if (++rounds % roundsPerTurn) return;
      QApplication::processEvents();
      ASSERT_LE(following.Contents().size(), ConsoleWindow::kMaxCharacters);
      ASSERT_EQ(following.Text()->toPlainText(), shownAsWhole()) << "after round " << rounds;
    };
    for (int i = 0; i < 600; ++i) {
      console_->OutputError("ReportSummaryWindow:STM_OnReportUpdate", 13, std::string(static_cast<size_t>(i % 37), 'x'));
      if (i % 7 == 0) console_->Output(" and more");
      if (i % 11 == 0) {
        console_->Output("\r");
        console_->Output("\n split");
      }
      roundDone();
    }
    // The cut falls once between the CR and the LF of a line end.
    for (int i = 0; i < 200; ++i) {
      console_->Output("\r\n" + std::string(static_cast<size_t>(i % 3), 'y'));
      roundDone();
    }
    QApplication::processEvents();
    EXPECT_EQ(following.Text()->toPlainText(), shownAsWhole());
    EXPECT_EQ(following.Contents(), QString::fromStdString(console_->GetOutput()).right(ConsoleWindow::kMaxCharacters));
    EXPECT_EQ(following.Text()->textCursor().position(), following.Text()->toPlainText().size());
  }
}

// Thousands of lines in one turn change the box once, at the turn's end: laying the box out
// for every line held the window thread a millisecond a line.
TEST_F(ConsoleWindowTest, LinesOfOneTurnAreAddedInOneStep) {
  for (const int lines : {3, 2000}) {
    SCOPED_TRACE(lines);
    ConsoleWindow window(console_);
    window.resize(480, 160);
    window.show();
    QApplication::processEvents();
    int changes = 0;
    QObject::connect(window.Text()->document(), &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    for (int i = 0; i < lines; ++i) console_->OutputError("DocumentForm:OnReportUpdate", 13, "line " + std::to_string(i));
    EXPECT_EQ(changes, 0) << "the box changed before the turn ended";
    QApplication::processEvents();
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, 2) << "one insert, and one cut where the text passed the limit";
    EXPECT_EQ(window.Contents(), QString::fromStdString(console_->GetOutput()).right(ConsoleWindow::kMaxCharacters));
    EXPECT_TRUE(window.Text()->toPlainText().endsWith("line " + QString::number(lines - 1) + " (" +
                                                      window.Text()->toPlainText().right(7).left(5) + ")."));
  }
}

// The text at the top of the box, where the user reads.
QString TopLine(const ConsoleWindow& window) { return window.Text()->cursorForPosition(QPoint(2, 2)).block().text(); }

void OutputNumberedLines(Console& console, int from, int to) {
  for (int i = from; i < to; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "line %04d ..........", i);
    console.OutputLine(line);
  }
}

// A user who scrolled up reads on where they are, whatever comes in, until they scroll back to
// the end; at the end the box follows the newest line.
TEST_F(ConsoleWindowTest, AUserWhoScrolledUpStaysThereUntilBackAtTheEnd) {
  ConsoleWindow window(console_);
  window.resize(480, 160);
  window.show();
  QScrollBar& bar = *window.Text()->verticalScrollBar();
  OutputNumberedLines(*console_, 0, 1000);  // 22 characters a line: the newest 454 lines are kept
  QApplication::processEvents();
  ASSERT_GT(bar.maximum(), 0);
  EXPECT_EQ(bar.value(), bar.maximum()) << "at the end, it follows";
  EXPECT_TRUE(window.Text()->toPlainText().endsWith(" line 0999 .........."));

  bar.setValue(200);
  const QString reading = TopLine(window);
  ASSERT_TRUE(reading.startsWith(" line 0")) << reading.toStdString();
  // Lines come in, and the oldest lines go, the line read among them at last.
  OutputNumberedLines(*console_, 1000, 1100);
  QApplication::processEvents();
  EXPECT_EQ(TopLine(window), reading) << "scrolled down by new lines";
  EXPECT_LT(bar.value(), bar.maximum());
  EXPECT_TRUE(window.grab().save(Testing::PicturePath("ConsoleWindowScrolledUp.png")));
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  EXPECT_EQ(TopLine(window), reading) << "scrolled down by the activation";
  OutputNumberedLines(*console_, 1100, 1400);
  QApplication::processEvents();
  EXPECT_EQ(TopLine(window), window.Text()->document()->firstBlock().text())
      << "the line read has gone: the oldest line left is at the top";

  // Back at the end, the box follows again.
  bar.setValue(bar.maximum());
  OutputNumberedLines(*console_, 1400, 1410);
  QApplication::processEvents();
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_TRUE(window.Text()->toPlainText().endsWith(" line 1409 .........."));
  EXPECT_EQ(window.Text()->textCursor().position(), window.Text()->toPlainText().size());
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
