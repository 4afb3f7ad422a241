#include "CatalogFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Console.h"
#include "ErrorController.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

namespace fs = std::filesystem;
using Testing::ReadAll;
using Testing::WriteAll;

QCoreApplication& EventLoopApp() {
  static int argc = 1;
  static char name[] = "NBRClientCoreTests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

// The open catalog with a reader that takes any file not starting with "bad", and a writer
// that lets another program write the file first as often as the test says.
class CatalogFileTest : public Testing::TempFolderTest {
 protected:
  void SetUp() override {
    EventLoopApp();
    TempFolderTest::SetUp();
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_);
    path = (folder_ / "mine.nbr").string();
    file.Follow([this](const std::string& p) {
      ++reads;
      CatalogFile::Reading reading = file.StartReading(p);
      if (ReadAll(p).rfind("bad", 0) == 0) return false;
      reading.Done();
      return true;
    });
  }
  void TearDown() override {
    file.StopFollowing();
    TempFolderTest::TearDown();
  }
  CatalogFile::Writer Writer() {
    return [this](const std::string& p, const Platform::ReplaceCheck& mayReplace) {
      ++writes;
      // Another program saves between the check before the write and the replacing; each
      // of its saves has a size of its own, so no two look alike.
      if (meddling > 0) WriteAll(p, "editor " + std::string(static_cast<std::size_t>(meddling--), 'x'));
      return Platform::WriteFileAtomically(p, "client", false, mayReplace);
    };
  }
  // The file read by the client's own read at start-up.
  void ReadAtStart(const std::string& content) {
    WriteAll(path, content);
    {
      CatalogFile::Reading reading = file.StartReading(path);
      if (content.rfind("bad", 0) != 0) reading.Done();
    }
    file.SetPath(path);
  }
  std::string Console() { return ClientContext::Instance().GetConsole()->GetOutput(); }

  CatalogFile file;
  std::string path;
  int reads = 0, writes = 0, meddling = 0;
};

TEST_F(CatalogFileTest, ARefusedStateIsNeitherReadAgainNorWrittenOverButANewerOneIsRead) {
  ReadAtStart("bad start");
  EXPECT_TRUE(file.Refused());
  EXPECT_FALSE(file.TakeUpChanges());
  EXPECT_FALSE(file.Save(Writer()));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(ReadAll(path), "bad start");

  WriteAll(path, "fixed on disk");
  EXPECT_TRUE(file.TakeUpChanges());
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(file.Refused());
  EXPECT_TRUE(file.Save(Writer()));
  EXPECT_EQ(ReadAll(path), "client");
}

TEST_F(CatalogFileTest, AnUnreadableFileIsWrittenOverOnlyWithTheUsersWord) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    ReadAtStart("bad start");
    int asked = 0;
    EXPECT_EQ(file.Save(Writer(), [&] { return ++asked, yes; }), yes);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadAll(path), yes ? "client" : "bad start");
  }
}

TEST_F(CatalogFileTest, AChangeBetweenTheCheckAndTheReplacingIsReadFirst) {
  const struct {
    int meddling;  // saves by the other program, each in the client's gap
    bool written;
  } table[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.meddling);
    ReadAtStart("start");
    reads = writes = 0;
    meddling = row.meddling;
    EXPECT_EQ(file.Save(Writer()), row.written);
    EXPECT_EQ(reads, std::min(row.meddling, 2));
    EXPECT_EQ(writes, std::min(row.meddling + 1, 3));
    EXPECT_EQ(ReadAll(path), row.written ? "client" : "editor x");
    // What the client wrote is its own: not read again.
    if (row.written) {
      EXPECT_TRUE(file.TakeUpChanges());
    }
    EXPECT_EQ(reads, std::min(row.meddling, 2));
  }
  EXPECT_NE(Console().find("keeps changing; it is not saved."), std::string::npos) << Console();
}

}  // namespace
}  // namespace NBRClient
