#include "KnownFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Error.h"
#include "FileBytes.h"
#include "FileClockWait.h"
#include "RegularFile.h"
#include "TestSeams.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// The notices told while it lives.
class Notices {
 public:
  Notices() {
    SetFileNoticeSink([this](const std::string& text) { told.push_back(text); });
  }
  ~Notices() { SetFileNoticeSink({}); }
  std::string All() const {
    std::string all;
    for (const auto& line : told) all += line + "\n";
    return all;
  }
  std::vector<std::string> told;
};

class KnownFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nbr-known-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Moves the file's time `seconds` on, as a touch does, leaving its bytes.
void Touch(const fs::path& file, int seconds) {
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
}

// Puts `content` in the file's place as a synchronising or backup tool does: a new file
// renamed over it.
void RenameIn(const fs::path& file, const std::string& content) {
  const fs::path fresh = file.parent_path() / ".fresh";
  NBRTest::WriteAll(fresh, content);
  fs::rename(fresh, file);
}

// A load that reads the file whole, or stops part way (as a malformed file does); `afterReading`
// is what another program does between its read and its end.
void Load(KnownFile& known, const fs::path& file, bool whole,
          const std::function<void(const fs::path&)>& afterReading = {}) {
  KnownFile::Loading loading = known.StartLoading(file);
  if (!loading.Absent()) (void)ReadRegularFile(file);
  if (afterReading) afterReading(file);
  if (whole) loading.Done();
}

}  // namespace

TEST_F(KnownFileTest, KeepAsideKeepsOneCopyPerContent) {
  const fs::path file = folder_ / "demo.nbr";
  const struct {
    const char* content;
    const char* copy;
  } starts[] = {{"<catalog", "demo.nbr.bad"}, {"<catalog", "demo.nbr.bad"}, {"<catalog", "demo.nbr.bad"},
                {"<catalog title=", "demo.nbr.bad.1"}, {"<catalog", "demo.nbr.bad"},
                {"<catalog title=", "demo.nbr.bad.1"}};
  for (const auto& start : starts) {
    NBRTest::WriteAll(file, start.content);
    const Aside aside = KeepAside(file);
    ASSERT_TRUE(aside.Copy) << start.content;
    EXPECT_EQ(aside.Copy->filename(), start.copy);
    EXPECT_FALSE(aside.TooLarge);
    EXPECT_EQ(NBRTest::ReadAll(*aside.Copy), start.content);
  }
  EXPECT_FALSE(fs::exists(folder_ / "demo.nbr.bad.2"));
  EXPECT_EQ(NBRTest::ReadAll(file), "<catalog title=");
}

TEST_F(KnownFileTest, KeepAsideCopiesNoFileTooLargeToRead) {
  const fs::path file = folder_ / "app.config";
  NBRTest::WriteAll(file, "<configuration");
  fs::resize_file(file, kMaxLocalFileBytes + 1);  // sparse
  for (int start = 1; start <= 2; ++start) {
    const Aside aside = KeepAside(file);
    EXPECT_TRUE(aside.TooLarge);
    EXPECT_FALSE(aside.Copy);
  }
  EXPECT_FALSE(fs::exists(folder_ / "app.config.bad"));
  EXPECT_FALSE(KeepAside(folder_ / "missing").Copy);
}

// A state whose bytes could not be read (a file of another user's) is told by its stamp: the
// file as it was is kept, one renamed in since is not, even with the same bytes.
TEST_F(KnownFileTest, KeepAsideKeepsAStateNeverReadOnlyWhileItsStampHolds) {
  const fs::path file = folder_ / "app.config";
  NBRTest::WriteAll(file, "<configuration");
  const FileState judged{*StampOf(file), std::nullopt, "Permission denied"};
  EXPECT_TRUE(KeepAside(file, ".bad", &judged).Copy);
  RenameIn(file, "<configuration");
  const Aside aside = KeepAside(file, ".earlier", &judged);
  EXPECT_TRUE(aside.ChangedSince);
  EXPECT_FALSE(aside.Copy);
  EXPECT_FALSE(fs::exists(folder_ / "app.config.earlier"));
}

// Each row: what was on disk at the load, what happened before the save, whether the save
// wrote, and what the notices said. The user's bytes are never lost.
TEST_F(KnownFileTest, AFileIsWrittenOverOnlyInTheStateLastReadOrWritten) {
  const std::string user = "<layers><layer>mine</layer></layers>";
  const struct {
    const char* kind;
    std::function<void(const fs::path&)> before;  // sets up the file at the load
    bool loadsWhole;
    std::function<void(const fs::path&)> meanwhile;  // between the load and the save
    bool writes;
    const char* said;  // in the notices; empty: nothing said
    const char* copy;  // the whole copy beside it, holding the user's bytes
    std::function<void(const fs::path&)> whileLoading = {};  // after the load read the file
  } rows[] = {
      {"loaded whole", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true, {}, true, "", nullptr},
      // A change is a change of bytes.
      {"touched", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true, [](const fs::path& f) { Touch(f, 1); },
       true, "", nullptr},
      {"the same bytes renamed in", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true,
       [&](const fs::path& f) { RenameIn(f, user); }, true, "", nullptr},
      {"other bytes renamed in", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true,
       [](const fs::path& f) { RenameIn(f, "<layers>theirs</layers>"); }, false,
       "was changed by another program since it was read", nullptr},
      {"changed by another program", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true,
       [](const fs::path& f) { NBRTest::WriteAll(f, "<layers>theirs, longer</layers>"); }, false,
       "was changed by another program since it was read", nullptr},
      {"a FIFO put in its place after the load", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true,
       [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
       },
       false, "is a named pipe, not a regular file, so it is left as it is", nullptr},
      {"absent at the load, there at the save", {}, true, [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, false,
       "was not there when it was read and is there now", nullptr},
      {"absent at the load and at the save", {}, true, {}, true, "", nullptr},
      {"gone since the load", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, true,
       [](const fs::path& f) { fs::remove(f); }, true, "", nullptr},
      {"did not load whole", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, false, {}, true,
       "did not load whole; it is kept as layers.xml.bad", "layers.xml.bad"},
      {"too large to read", [&](const fs::path& f) {
         NBRTest::WriteAll(f, user);
         fs::resize_file(f, kMaxLocalFileBytes + 1);
       },
       false, {}, false, "is too large to be read; it is left as it was and not written", nullptr},
      {"a FIFO in its place", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, false, {}, false,
       "could not be read whole (it is a named pipe, not a regular file) and no copy of it could be made", nullptr},
      // Another program's save between the load and its copy is no version that did not load.
      {"replaced before its copy", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, false, {}, false,
       "did not load whole and was changed by another program since it was read; no copy of it is kept, and it is left "
       "as it is.",
       nullptr, [](const fs::path& f) { RenameIn(f, "<layers>theirs</layers>"); }},
      {"replaced before its copy, then put back", [&](const fs::path& f) { NBRTest::WriteAll(f, user); }, false,
       [&](const fs::path& f) { RenameIn(f, user); }, false, "since it was read, so it is left as it is", nullptr,
       [](const fs::path& f) { RenameIn(f, "<layers>theirs</layers>"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const fs::path file = folder_ / "layers.xml";
    fs::remove(file);
    fs::remove(folder_ / "layers.xml.bad");
    if (row.before) row.before(file);
    Notices notices;
    KnownFile known;
    try {
      Load(known, file, row.loadsWhole, row.whileLoading);
    } catch (...) {
    }
    if (row.meanwhile) row.meanwhile(file);
    struct stat was {};
    const bool existed = ::stat(file.c_str(), &was) == 0;
    const std::string before = existed && S_ISREG(was.st_mode) && was.st_size < 1024 ? NBRTest::ReadAll(file) : "";
    EXPECT_EQ(known.Write(file, "<layers/>"), row.writes);
    struct stat is {};
    if (row.writes) {
      EXPECT_EQ(NBRTest::ReadAll(file), "<layers/>");
    } else {
      ASSERT_EQ(::stat(file.c_str(), &is), 0);
      EXPECT_EQ(is.st_ino, was.st_ino);
      EXPECT_EQ(is.st_mode, was.st_mode);
      if (S_ISREG(is.st_mode) && is.st_size < 1024) {
        EXPECT_EQ(NBRTest::ReadAll(file), before);
      }
    }
    if (row.copy) {
      EXPECT_EQ(NBRTest::ReadAll(folder_ / row.copy), user);
    } else {
      EXPECT_FALSE(fs::exists(folder_ / "layers.xml.bad"));
    }
    if (*row.said) {
      EXPECT_NE(notices.All().find(row.said), std::string::npos) << notices.All();
    } else {
      EXPECT_EQ(notices.All(), "");
    }
    // A refusal is told once: the next save that meets the same state says nothing more.
    const std::size_t told = notices.told.size();
    EXPECT_EQ(known.Write(file, "<layers/>"), row.writes);
    EXPECT_EQ(notices.told.size(), told) << notices.All();
  }
}

// What this program wrote is what it knows: it writes again; a file read under one name and
// saved under another of its names (a link) is the same file.
TEST_F(KnownFileTest, ItsOwnSaveAndAnotherNameOfTheFileAreKnown) {
  const fs::path file = folder_ / "client.dsl";
  const fs::path link = folder_ / "link.dsl";
  NBRTest::WriteAll(file, "<layout/>");
  fs::create_symlink(file.filename(), link);
  Notices notices;
  KnownFile known;
  Load(known, link, true);
  EXPECT_TRUE(known.Write(file, "<layout a=\"1\"/>"));
  EXPECT_TRUE(known.Write(link, "<layout a=\"2\"/>"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(NBRTest::ReadAll(file), "<layout a=\"2\"/>");
  EXPECT_FALSE(known.ChangedOnDisk(file));
  // A name never read that holds a file is not written over.
  NBRTest::WriteAll(folder_ / "other.dsl", "theirs");
  EXPECT_FALSE(known.Write(folder_ / "other.dsl", "<layout/>"));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "other.dsl"), "theirs");
  EXPECT_NE(notices.All().find("was never read by this program"), std::string::npos) << notices.All();
}

// File times coarser than the writes (a second, two on FAT) cannot show a change made right
// after this program's own save; the bytes can. The change is made in place, same size, and
// the file's time put back, as such a file system would leave it.
TEST_F(KnownFileTest, AChangeTheStampCannotShowIsSeenByTheBytes) {
  const fs::path file = folder_ / "perimeters.xml";
  NBRTest::WriteAll(file, "<p>mine</p>");
  Notices notices;
  KnownFile known;
  Load(known, file, true);
  ASSERT_TRUE(known.Write(file, "<p>ours</p>"));
  const auto written = fs::last_write_time(file);
  {
    std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
    inPlace.seekp(3);
    inPlace << "THEM";
  }
  fs::last_write_time(file, written);
  EXPECT_TRUE(known.ChangedOnDisk(file));
  EXPECT_FALSE(known.Write(file, "<p>ours, again</p>"));
  EXPECT_EQ(NBRTest::ReadAll(file), "<p>THEM</p>");
  EXPECT_NE(notices.All().find("was changed by another program"), std::string::npos) << notices.All();
}

// A save that wrote nothing keeps this session's version whole beside the file and names it;
// a dialog the user acts in gets the notice to show in its own window, every time it asks.
TEST_F(KnownFileTest, ASaveThatWroteNothingKeepsThisSessionsVersionBesideTheFile) {
  const fs::path file = folder_ / "app.config";
  NBRTest::WriteAll(file, "<configuration>mine</configuration>");
  Notices notices;
  KnownFile known;
  Load(known, file, true);
  NBRTest::WriteAll(file, "<configuration>theirs, longer</configuration>");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    HeldFileNotices held;
    EXPECT_FALSE(known.WriteOrKeepBeside(file, "<configuration>session</configuration>", true));
    ASSERT_EQ(held.Texts().size(), 1u) << attempt;
    EXPECT_NE(held.Text().find("this session's version is kept whole beside it as app.config.unsaved"),
              std::string::npos)
        << held.Text();
  }
  EXPECT_EQ(NBRTest::ReadAll(file), "<configuration>theirs, longer</configuration>");
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved"), "<configuration>session</configuration>");
  EXPECT_EQ(fs::status(folder_ / "app.config.unsaved").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The session's later version goes over its earlier copy, told once where nobody holds it;
  // a copy another program changed meanwhile is kept, and the next goes beside it.
  const std::size_t told = notices.told.size();
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<configuration>later</configuration>", true));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved"), "<configuration>later</configuration>");
  EXPECT_EQ(notices.told.size(), told) << notices.All();
  NBRTest::WriteAll(folder_ / "app.config.unsaved", "<configuration>edited by the user</configuration>");
  EXPECT_FALSE(known.WriteOrKeepBeside(file, "<configuration>last</configuration>", true));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved"), "<configuration>edited by the user</configuration>");
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved.1"), "<configuration>last</configuration>");
  EXPECT_NE(notices.All().find("kept whole beside it as app.config.unsaved.1"), std::string::npos) << notices.All();
}

// Two windows on one folder closed one after the other: where the second's version is byte
// for byte the file now in place, it is saved as it is, with no copy beside the file and
// nothing told, and the window's next version is written over it. A file that holds another
// version is still left as it is, this session's kept beside it.
TEST_F(KnownFileTest, AVersionAlreadyInPlaceIsSavedWithNoCopyAndNothingTold) {
  const std::string read = "<configuration>read</configuration>";
  const std::string ours = "<configuration>changed</configuration>";
  const struct {
    const char* kind;
    bool absentAtLoad;
    std::string inPlace;  // what the first window saved
    bool saved;
  } rows[] = {
      {"the first window saved the same version", false, ours, true},
      {"absent at the load, the first window made it with the same version", true, ours, true},
      {"the first window saved another version", false, "<configuration>other</configuration>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path file = folder_ / "app.config";
    if (!row.absentAtLoad) NBRTest::WriteAll(file, read);
    KnownFile first, second;
    for (KnownFile* window : {&first, &second}) {
      KnownFile::Loading loading = window->StartLoading(file, [&] { return row.absentAtLoad ? std::string() : read; });
      loading.Done();
    }
    {
      Notices quiet;
      ASSERT_TRUE(first.WriteOrKeepBeside(file, row.inPlace, true));
    }
    Notices notices;
    EXPECT_EQ(second.WriteOrKeepBeside(file, ours, true), row.saved);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (row.saved) {
      EXPECT_EQ(names, std::vector<std::string>{"app.config"});
      EXPECT_EQ(notices.All(), "");
      EXPECT_TRUE(second.WriteOrKeepBeside(file, "<configuration>later</configuration>", true));
      EXPECT_EQ(NBRTest::ReadAll(file), "<configuration>later</configuration>");
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"app.config", "app.config.unsaved"}));
      EXPECT_EQ(NBRTest::ReadAll(folder_ / "app.config.unsaved"), ours);
      EXPECT_NE(notices.All().find("kept whole beside it as app.config.unsaved."), std::string::npos) << notices.All();
      EXPECT_EQ(NBRTest::ReadAll(file), row.inPlace);
    }
  }
}

// A copy is no more open than its file, and a copy of another user's, or a link, planted
// under the copy's name is never taken for one.
TEST_F(KnownFileTest, AKeptCopyIsNoMoreOpenThanItsFileAndOnlyTheUsersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file to another user";
  const fs::path file = folder_ / "layers.xml";
  NBRTest::WriteAll(file, "<layers");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  NBRTest::WriteAll(folder_ / "elsewhere", "<layers");
  fs::create_symlink(folder_ / "elsewhere", folder_ / "layers.xml.bad");
  NBRTest::WriteAll(folder_ / "layers.xml.bad.1", "<layers");
  ASSERT_EQ(::chown((folder_ / "layers.xml.bad.1").c_str(), 65534, 65534), 0);
  const Aside aside = KeepAside(file);
  ASSERT_TRUE(aside.Copy);
  EXPECT_EQ(aside.Copy->filename(), "layers.xml.bad.2");
  EXPECT_EQ(fs::status(*aside.Copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(NBRTest::ReadAll(*aside.Copy), "<layers");
}

// A save that fails outright (its link now leads nowhere, as when a synchronised folder is
// not mounted) still raises, but not before this session's version is kept beside the link.
TEST_F(KnownFileTest, ASaveThatFailsStillKeepsThisSessionsVersionBesideTheFile) {
  fs::create_directories(folder_ / "synced");
  const fs::path target = folder_ / "synced" / "layers.xml";
  const fs::path link = folder_ / "layers.xml";
  NBRTest::WriteAll(target, "<layers>mine</layers>");
  fs::create_symlink(target, link);
  Notices notices;
  KnownFile known;
  Load(known, link, true);
  fs::remove_all(folder_ / "synced");
  EXPECT_THROW((void)known.WriteOrKeepBeside(link, "<layers>session</layers>"), Error);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(NBRTest::ReadAll(folder_ / "layers.xml.unsaved"), "<layers>session</layers>");
  EXPECT_NE(notices.All().find("could not be written ("), std::string::npos) << notices.All();
  EXPECT_NE(notices.All().find("this session's version is kept whole beside it as layers.xml.unsaved."),
            std::string::npos)
      << notices.All();
}

namespace {

// The clock the file stamps are judged by, while it lives: starts at the real time, so the
// change times the kernel gives stay comparable, and moves only when the test moves it.
class FileClock {
 public:
  FileClock() {
    timespec real {};
    clock_gettime(CLOCK_REALTIME, &real);
    now_ = std::int64_t{real.tv_sec} * 1'000'000'000 + real.tv_nsec;
    SetFileClockForTesting([this] { return now_; });
  }
  ~FileClock() { SetFileClockForTesting({}); }
  FileClock(const FileClock&) = delete;
  FileClock& operator=(const FileClock&) = delete;
  void Advance(std::chrono::milliseconds by) { now_ += std::chrono::nanoseconds(by).count(); }

 private:
  std::int64_t now_ = 0;
};

using NBRTest::UntilTheFileClockPasses;

// The bytes this process has read so far, by any call (the kernel's own count).
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

}  // namespace

// The program's save, a check some time later, then another program's change in place, of
// the same size, with the file's time put back (touch -r, rsync --inplace -t): seen however
// long after the save it comes, and not written over.
TEST_F(KnownFileTest, AChangeWithItsTimePutBackIsSeenHoweverLongAfterTheSave) {
  const struct {
    const char* when;
    std::chrono::milliseconds checkedAfter;  // the check between the save and the change
  } rows[] = {
      {"within two seconds", std::chrono::milliseconds(500)},
      {"more than two seconds later", std::chrono::seconds(3)},
      {"an hour later", std::chrono::hours(1)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.when);
    const fs::path file = folder_ / "layers.xml";
    NBRTest::WriteAll(file, "<layers>mine</layers>");
    FileClock clock;
    Notices notices;
    KnownFile known;
    Load(known, file, true);
    ASSERT_TRUE(known.Write(file, "<layers>ours</layers>"));
    const auto saved = fs::last_write_time(file);
    clock.Advance(row.checkedAfter);
    EXPECT_FALSE(known.ChangedOnDisk(file));
    UntilTheFileClockPasses(file);
    {
      std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
      inPlace.seekp(8);
      inPlace << "THEM";
    }
    fs::last_write_time(file, saved);
    clock.Advance(std::chrono::seconds(3));
    EXPECT_TRUE(known.ChangedOnDisk(file));
    EXPECT_FALSE(known.Write(file, "<layers>ours, again</layers>"));
    EXPECT_EQ(NBRTest::ReadAll(file), "<layers>THEM</layers>");
    EXPECT_NE(notices.All().find("was changed by another program"), std::string::npos) << notices.All();
  }
}

// A file time far from the clock (one from another machine, a touch -d) puts no stamp in
// doubt: the bytes are read once per change of the stamp, not at every check.
TEST_F(KnownFileTest, AFileTimeFarFromTheClockHasTheBytesReadOncePerChangeOfStamp) {
  constexpr std::uintmax_t kSize = 1 << 20;
  const struct {
    const char* kind;
    std::chrono::hours from;  // the file's time from now
  } rows[] = {
      {"a day ahead", std::chrono::hours(24)},
      {"a year ahead", std::chrono::hours(24 * 365)},
      {"a day behind", -std::chrono::hours(24)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const fs::path file = folder_ / "catalog.nbr";
    NBRTest::WriteAll(file, std::string(kSize, 'm'));
    fs::last_write_time(file, fs::file_time_type::clock::now() + row.from);
    FileClock clock;
    clock.Advance(std::chrono::minutes(1));  // the changes made here are no longer in doubt
    KnownFile known;
    Load(known, file, true);
    const auto hashesOver = [&](int checks) {
      const std::uint64_t before = BytesReadSoFar();
      for (int check = 0; check < checks; ++check) EXPECT_FALSE(known.ChangedOnDisk(file));
      return (BytesReadSoFar() - before) / kSize;
    };
    EXPECT_EQ(hashesOver(10), 0u);
    Touch(file, 60);  // the same bytes under a new stamp
    EXPECT_EQ(hashesOver(10), 1u);
    EXPECT_EQ(hashesOver(10), 0u);
  }
}
