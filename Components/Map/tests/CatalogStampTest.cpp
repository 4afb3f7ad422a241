#include "CatalogStamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Error.h"
#include "TempFolder.h"

using namespace NBRMap;

namespace {

using OnDisk = CatalogStamp::OnDisk;

// One file the program reads and writes; every state written has a length of its own, so no
// two states look alike however close in time they are.
class CatalogStampTest : public ::testing::Test {
 protected:
  // A read of the file as it is now, done or refused.
  void Read(bool done) {
    CatalogStamp::Reading reading = stamp.StartReading(path);
    if (done) reading.Done();
  }
  // Writes "mine"; another program writes `meddled` first when it is not empty.
  CatalogStamp::Writer Writer(std::string meddled = {}) {
    return [this, meddled](const std::string& p, const Platform::ReplaceCheck& mayReplace) {
      ++writes;
      if (!meddled.empty()) folder.Write("catalog.nbr", meddled);
      return Platform::WriteFileAtomically(p, "mine", false, mayReplace);
    };
  }

  TempFolder folder;
  std::string path = folder.Write("catalog.nbr", "start");
  CatalogStamp stamp;
  int writes = 0;
};

TEST_F(CatalogStampTest, EachStateOnDiskIsKnownChangedOrRefused) {
  Read(true);
  EXPECT_EQ(stamp.Path(), path);
  EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);
  folder.Write("catalog.nbr", "changed");
  EXPECT_EQ(stamp.Check(), OnDisk::Changed);
  Read(false);
  EXPECT_TRUE(stamp.Refused());
  EXPECT_EQ(stamp.Check(), OnDisk::Refused);
  folder.Write("catalog.nbr", "fixed again");
  EXPECT_EQ(stamp.Check(), OnDisk::Changed);
  Read(true);
  EXPECT_FALSE(stamp.Refused());
  EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);

  // The stamp is taken before the read: a change made while it reads is a change.
  {
    CatalogStamp::Reading reading = stamp.StartReading(path);
    folder.Write("catalog.nbr", "during the read");
    reading.Done();
  }
  EXPECT_EQ(stamp.Check(), OnDisk::Changed);

  // A file gone holds nothing to write over: the save makes it anew, unless it came back.
  std::filesystem::remove(path);
  EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);
  EXPECT_TRUE(stamp.Write(Writer()));
  EXPECT_EQ(TempFolder::Read(path), "mine");
  std::filesystem::remove(path);
  EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);
  EXPECT_FALSE(stamp.Write(Writer("came back")));
  EXPECT_EQ(TempFolder::Read(path), "came back");
}

TEST_F(CatalogStampTest, TheFileIsReplacedOnlyWhileItIsStillTheStateExpected) {
  const struct {
    const char* what;
    bool refused;   // the file was refused, and the user said to write over it
    bool meddled;   // another program writes between the check and the replacing
  } table[] = {{"as known", false, false}, {"as known, meddled", false, true},
               {"refused", true, false},   {"refused, meddled", true, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    folder.Write("catalog.nbr", row.refused ? "cannot be read" : "start");
    Read(!row.refused);
    const bool written = row.refused ? stamp.WriteOverRefused(Writer(row.meddled ? "other program" : ""))
                                     : stamp.Write(Writer(row.meddled ? "other program" : ""));
    EXPECT_EQ(written, !row.meddled);
    EXPECT_EQ(TempFolder::Read(path), row.meddled ? "other program" : "mine");
    // What this program wrote is its own; what the other program wrote is not.
    EXPECT_EQ(stamp.Check(), row.meddled ? OnDisk::Changed : OnDisk::AsKnown);
    EXPECT_EQ(stamp.Refused(), row.refused && row.meddled);
  }
  // Without a refusal there is nothing the user could have said yes to.
  Read(true);
  writes = 0;
  ASSERT_FALSE(stamp.Refused());
  EXPECT_FALSE(stamp.WriteOverRefused(Writer()));
  EXPECT_EQ(writes, 0);
}

TEST_F(CatalogStampTest, AChosenFileIsTakenAsItIsNow) {
  Read(true);
  const std::string other = folder.Write("other.nbr", "someone else's");
  {
    const CatalogStamp::Choice choice = stamp.Choose(other);
    EXPECT_EQ(stamp.Path(), other);
    EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);
    EXPECT_TRUE(stamp.Write(Writer()));
  }
  EXPECT_EQ(stamp.Path(), other) << "written, so the open catalog";
  EXPECT_EQ(TempFolder::Read(other), "mine");
  EXPECT_EQ(TempFolder::Read(path), "start");

  // Another file, not yet read: whatever is there is a change. The user's word on it holds
  // for the state asked about only.
  stamp.SetPath(path);
  EXPECT_EQ(stamp.Check(), OnDisk::Changed);
  const auto asked = Platform::StateOf(path);
  folder.Write("catalog.nbr", "changed meanwhile");
  stamp.Accept(asked);
  EXPECT_EQ(stamp.Check(), OnDisk::Changed);
  EXPECT_FALSE(stamp.Write(Writer()));
  EXPECT_EQ(TempFolder::Read(path), "changed meanwhile");
  stamp.Accept(Platform::StateOf(path));
  EXPECT_TRUE(stamp.Write(Writer()));
  EXPECT_EQ(TempFolder::Read(path), "mine");
}

// A Save As that wrote nothing, whatever the reason, leaves the open catalog as it was: its
// name, what is known of it and its refusal.
TEST_F(CatalogStampTest, ASaveAsThatWroteNothingLeavesTheOpenCatalogAsItWas) {
  const struct {
    const char* what;
    std::string name;
    bool raises;   // the write raised, else it said the file was left as it was
    bool refused;  // the last read of the open catalog refused it
  } table[] = {
      {"a folder that does not exist", folder.File("missing/other.nbr"), true, false},
      {"a name too long", folder.File(std::string(300, 'n') + ".nbr"), true, false},
      {"a folder that does not exist, the open catalog refused", folder.File("missing/other.nbr"), true, true},
      {"the write said no", folder.File("other.nbr"), false, false},
      {"the write said no, the open catalog refused", folder.File("other.nbr"), false, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    folder.Write("catalog.nbr", "start");
    Read(!row.refused);
    folder.Write("catalog.nbr", "another program's");
    if (row.refused) Read(false);
    {
      const CatalogStamp::Choice choice = stamp.Choose(row.name);
      EXPECT_EQ(stamp.Path(), row.name);
      if (row.raises) {
        EXPECT_THROW((void)stamp.Write(Writer()), Platform::Error);  // raises: no result
      } else {
        EXPECT_FALSE(stamp.Write([](const std::string&, const Platform::ReplaceCheck&) { return false; }));
      }
    }
    EXPECT_EQ(stamp.Path(), path);
    EXPECT_EQ(stamp.Refused(), row.refused);
    EXPECT_EQ(stamp.Check(), row.refused ? OnDisk::Refused : OnDisk::Changed) << "still another program's change";
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(row.name, ec));
  }
}

// The chosen file, changed by another program, is read during the Save As and then shown in
// place of the old catalog: it stays the open catalog as read, even when the write that
// follows writes nothing. A read of it that was refused leaves the old catalog open.
TEST_F(CatalogStampTest, AChosenFileReadDuringTheSaveAsStaysOpenWhenTheWriteWritesNothing) {
  const struct {
    const char* what;
    bool readDone;  // the read of the chosen file was done, else refused
    bool raises;    // the write raised, else it said the file was left as it was
  } table[] = {
      {"read, the write raised", true, true},
      {"read, the write said no", true, false},
      {"the read refused, the write said no", false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    stamp.SetPath(path);
    Read(true);
    const std::string other = folder.Write("other.nbr", std::string("someone else's, ") + row.what);
    {
      const CatalogStamp::Choice choice = stamp.Choose(other);
      folder.Write("other.nbr", std::string("changed by another program, ") + row.what);
      ASSERT_EQ(stamp.Check(), OnDisk::Changed);
      {
        CatalogStamp::Reading reading = stamp.StartReading(other);
        if (row.readDone) reading.Done();
      }
      if (row.raises) {
        EXPECT_THROW((void)stamp.Write([](const std::string&, const Platform::ReplaceCheck&) -> bool {  // raises
                       Platform::Raise(75, "CatalogStampTest", "Path/File access error");
                     }),
                     Platform::Error);
      } else {
        EXPECT_FALSE(stamp.Write([](const std::string&, const Platform::ReplaceCheck&) { return false; }));
      }
    }
    EXPECT_EQ(stamp.Path(), row.readDone ? other : path);
    EXPECT_FALSE(stamp.Refused());
    EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);
  }
}

// Only root writes into a folder without write permission; for anyone else the Save As fails
// there as it does for a folder that does not exist.
TEST_F(CatalogStampTest, ASaveAsIntoAFolderWithoutWritePermissionLeavesTheOpenCatalog) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a folder without write permission";
  const std::filesystem::path locked = folder.File("locked");
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Read(true);
  {
    const CatalogStamp::Choice choice = stamp.Choose((locked / "other.nbr").string());
    EXPECT_THROW((void)stamp.Write(Writer()), Platform::Error);  // raises: no result
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(stamp.Path(), path);
  EXPECT_EQ(stamp.Check(), OnDisk::AsKnown);
}

// The open catalog chosen again, by its own name or another, is not taken as it is now: what
// another program wrote since is still a change, and a refused state still refused. It keeps
// the name it was opened by, so a save writes the catalog and never a new file in its place.
TEST_F(CatalogStampTest, TheOpenCatalogChosenByAnyNameStaysAsKnown) {
  const std::string dotted = (std::filesystem::path(path).parent_path() / "." / "catalog.nbr").string();
  const std::string symbolic = folder.File("symbolic.nbr");
  const std::string hard = folder.File("hard.nbr");
  std::filesystem::create_symlink(path, symbolic);
  const struct {
    const char* what;
    std::string name;
    bool refused;  // the last read of the open catalog refused it
  } table[] = {{"its own name", path, false},          {"its own name, refused", path, true},
               {"a dotted name", dotted, false},       {"a symbolic link", symbolic, false},
               {"a hard link", hard, false},           {"a hard link, refused", hard, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // Written in place: the hard link stays a name of the same file.
    std::filesystem::remove(hard);
    std::filesystem::create_hard_link(path, hard);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "read by this program, " << row.what; }
    stamp.SetPath(path);
    Read(!row.refused);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "another program's save, " << row.what; }
    const std::string others = TempFolder::Read(path);
    if (row.refused) Read(false);
    const CatalogStamp::Choice choice = stamp.Choose(row.name);
    EXPECT_EQ(stamp.Path(), path);
    EXPECT_EQ(stamp.Refused(), row.refused);
    EXPECT_EQ(stamp.Check(), row.refused ? OnDisk::Refused : OnDisk::Changed);
    EXPECT_FALSE(stamp.Write(Writer()));
    EXPECT_EQ(TempFolder::Read(path), others);
    // The user's word on the file as it is now: the catalog itself is written, and every
    // other name still leads to it.
    stamp.Accept(Platform::StateOf(path));
    EXPECT_TRUE(stamp.Write(Writer()));
    EXPECT_EQ(TempFolder::Read(path), "mine");
    // A hard link is a name of the file replaced, not of the new one.
    if (row.name != hard) {
      EXPECT_EQ(TempFolder::Read(row.name), "mine");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(symbolic));
  }
}

}  // namespace
