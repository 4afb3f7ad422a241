/*
 * Checks how cached picture frames are rotated, how pictures are converted and loaded, how a file
 * is backed up and how the work folders are emptied, using real files on disk. The fixture points
 * the process-wide ClientContext at a folder of the test's own, because calls such as FramePath
 * and ClearTempFolders are given no folder. A test lays out files in Temp and Cache, makes its
 * calls, and then reads the disk, the console text and error.log to see both the effect and what
 * was reported.
 */
#include "FileSystemUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <map>
#include <optional>

#include "ErrorController.h"
#include "RegularFile.h"
#include "TestSupport.h"

namespace NBRClient {
namespace {

namespace fs = std::filesystem;
using Testing::ReadAll;
using Testing::WriteAll;

class FileSystemUtilTest : public Testing::TempFolderTest {
 protected:
  // The base set-up runs first, as the lines after it build on folder_. The program folder has to
  // be set before a test uses CacheFrames or Frames, since both get their paths from a map ID and
  // a number alone.
  void SetUp() override {
    TempFolderTest::SetUp();
    ClientContext::Instance().programFolder = folder_;
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_);
    fs::create_directories(folder_ / "Temp");
    fs::create_directories(folder_ / "Cache");
  }
  // Output accumulates over a test, so after several calls a test has to look at the start of the
  // text or at the part added since.
  std::string Console() { return ClientContext::Instance().GetConsole()->GetOutput(); }
  std::string ErrorLog() { return ReadAll(folder_ / "error.log"); }

  // Cached frames that are not pictures at all: each names its frame, so that moves show.
  void CacheFrames(std::initializer_list<int> frames) {
    for (int n : frames) WriteAll(FileSystemUtil::FramePath("radar", n), "frame " + std::to_string(n));
  }
  // Frame number -> content for every frame of "radar" on disk (the new frame reads "new").
  std::map<int, std::string> Frames() {
    // Looks at nine slots although the tests cache five at most, so that a frame shifted too far
    // shows up as an extra entry. A slot without a file gets no entry, which lets the table
    // describe gaps.
    std::map<int, std::string> found;
    for (int n = 1; n <= 9; ++n) {
      const fs::path p = FileSystemUtil::FramePath("radar", n);
      if (!fs::exists(p)) continue;
      const std::string content = ReadAll(p);
      // rfind with position 0 is a prefix test: "frame 2" keeps its text, while the bytes of a
      // converted picture do not begin that way and are entered as "new".
      found[n] = content.rfind("frame ", 0) == 0 ? content : "new";
    }
    return found;
  }
  // The picture lands in Temp under the bare map ID, without an extension, so the name gives no
  // hint of its format. copy_file without options throws when the target exists, so an earlier
  // download must be removed before a second call in one test.
  void Download(const char* picture) { fs::copy_file(fs::path(NBR_TEST_DATA) / picture, folder_ / "Temp" / "radar"); }
};

QByteArray FormatOf(const fs::path& file) { return QImageReader(QString::fromStdString(file.string())).format(); }

// One row: the frame count set on the map, the slots filled beforehand and the slots expected
// afterwards. The list in cached refers to an array that lives only as long as the table it is
// written in, so a row must not be kept beyond it.
struct FrameCase {
  const char* name;
  int animationFrames;
  std::initializer_list<int> cached;
  std::map<int, std::string> after;
};

// With a count of N, frames 1 to N-1 move up one slot, the old frame N is lost and slot 1 takes
// the download. Slots above N are left alone: with N = 3 and five cached frames, "frame 1" goes to
// slot 2, "frame 2" to slot 3, "frame 3" disappears, and slots 4 and 5 keep theirs. A count of 1
// or 0 shifts nothing. An empty slot moves as a gap, so frames 1 and 3 end up in slots 2 and 4.
TEST_F(FileSystemUtilTest, ReorderShiftsFramesAsTheTableSays) {
  const FrameCase table[] = {
      {"one frame replaces frame 1", 1, {1, 2}, {{1, "new"}, {2, "frame 2"}}},
      {"zero frames replaces frame 1", 0, {1}, {{1, "new"}}},
      {"three full frames", 3, {1, 2, 3}, {{1, "new"}, {2, "frame 1"}, {3, "frame 2"}}},
      {"gaps move along", 4, {1, 3}, {{1, "new"}, {2, "frame 1"}, {4, "frame 3"}}},
      {"lowered from five to three", 3, {1, 2, 3, 4, 5},
       {{1, "new"}, {2, "frame 1"}, {3, "frame 2"}, {4, "frame 4"}, {5, "frame 5"}}},
      {"first download", 5, {}, {{1, "new"}}},
  };
  for (const FrameCase& c : table) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so each starts from empty folders; frames left by the row before
    // would enter the comparison, and a leftover download would make the copy throw.
    fs::remove_all(folder_ / "Cache");
    fs::create_directories(folder_ / "Cache");
    fs::remove_all(folder_ / "Temp");
    fs::create_directories(folder_ / "Temp");
    CacheFrames(c.cached);
    Download("logo.gif");

    NBRMap::Map map;
    map.ID = "radar";
    map.AnimationFrames = static_cast<std::int16_t>(c.animationFrames);
    EXPECT_TRUE(FileSystemUtil::Reorder(map));
    EXPECT_EQ(Frames(), c.after);
  }
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(FileSystemUtilTest, ReorderConvertsJpegPngAndGifToJpeg) {
  for (const char* picture : {"logo.jpg", "logo.png", "logo.gif"}) {
    SCOPED_TRACE(picture);
    // On the first pass there is no download yet; remove then returns false and does not throw.
    fs::remove(folder_ / "Temp" / "radar");
    Download(picture);
    ASSERT_TRUE(FileSystemUtil::Reorder("radar", 2, 0));

    const fs::path converted = folder_ / "Temp" / "radar.jpg";
    EXPECT_EQ(FormatOf(converted), "jpeg");
    // Equal bytes mean that slot 1 holds a plain copy of the converted file and not a second,
    // lossy encoding.
    EXPECT_EQ(ReadAll(converted), ReadAll(FileSystemUtil::FramePath("radar", 1)));
    const QImage frame = FileSystemUtil::LoadPicture2(FileSystemUtil::FramePath("radar", 1));
    EXPECT_EQ(frame.size(), QSize(16, 16));
    EXPECT_TRUE(fs::exists(folder_ / "Temp" / "radar"));  // the download stays beside it
  }
  // A result of 0 asks for a match at the very start; the passes for the later pictures add their
  // text behind it.
  EXPECT_EQ(Console().find("\r\n Converting to JPG Format...\r\n Copying to cache..."), 0u);
}

// The download exists but is no picture, as when a server answers with an error page. The old
// frames survive only if the picture is found invalid before the first of them is moved.
TEST_F(FileSystemUtilTest, BadDownloadLeavesEveryFrameInPlace) {
  CacheFrames({1, 2, 3});
  WriteAll(folder_ / "Temp" / "radar", "<html>Service unavailable</html>");

  EXPECT_FALSE(FileSystemUtil::Reorder("radar", 3, 0));

  EXPECT_EQ(Frames(), (std::map<int, std::string>{{1, "frame 1"}, {2, "frame 2"}, {3, "frame 3"}}));
  EXPECT_NE(ErrorLog().find(" *** Reorder error [481]: Invalid picture"), std::string::npos);
}

TEST_F(FileSystemUtilTest, ReorderWithoutDownloadOrWithUnsafeIdChangesNothing) {
  CacheFrames({1});
  // Nothing has been downloaded, and the console stays empty: the call gives up before it
  // announces a conversion.
  EXPECT_FALSE(FileSystemUtil::Reorder("radar", 3, 0));
  EXPECT_EQ(Console(), "");

  // Seen from Temp, "../evil" leads to this existing file, so the refusal comes from the ID and
  // not from a missing download.
  WriteAll(folder_ / "evil", "x");
  EXPECT_FALSE(FileSystemUtil::Reorder("../evil", 3, 0));
  EXPECT_FALSE(FileSystemUtil::Reorder("", 3, 0));
  EXPECT_EQ(Frames(), (std::map<int, std::string>{{1, "frame 1"}}));
  EXPECT_NE(ErrorLog().find(" *** Reorder error [5]: Map ID cannot name a file: ../evil"), std::string::npos);
}

// The spread of grey levels in a picture file.
double Contrast(const fs::path& file) {
  const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_Grayscale8);
  double sum = 0, sumSquares = 0;
  const double n = image.width() * image.height();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double v = qGray(image.pixel(x, y));
      sum += v;
      sumSquares += v * v;
    }
  // Standard deviation, as the root of the mean square minus the squared mean. For half black and
  // half white the mean is 127.5 and the mean square 32512.5, which gives 127.5. An unreadable
  // file has no pixels and gives NaN, which fails the comparisons made with it.
  return std::sqrt(sumSquares / n - (sum / n) * (sum / n));
}

TEST_F(FileSystemUtilTest, SmoothingSoftensTheFrame) {
  QImage checkers(32, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) checkers.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  // PNG is lossless, so the pattern reaches Reorder exactly as drawn.
  ASSERT_TRUE(checkers.save(QString::fromStdString((folder_ / "checkers.png").string()), "png"));

  double contrast[2];
  for (int i = 0; i < 2; ++i) {
    fs::copy_file(folder_ / "checkers.png", folder_ / "Temp" / "radar", fs::copy_options::overwrite_existing);
    // The last argument sets the smoothing: 0 gives the reference frame, 100 the smoothed one.
    // With a frame count of 1 both passes write to slot 1, so it is measured before the next pass
    // replaces it.
    ASSERT_TRUE(FileSystemUtil::Reorder("radar", 1, i == 0 ? 0 : 100));
    contrast[i] = Contrast(FileSystemUtil::FramePath("radar", 1));
  }
  // The exact pattern measures 127.5; the limit of 100 leaves room for JPEG loss. The smoothed
  // frame is then held against the measured value: from 127.5 it would have to fall below 76.5.
  EXPECT_GT(contrast[0], 100);
  EXPECT_LT(contrast[1], contrast[0] * 0.6);
}

TEST_F(FileSystemUtilTest, LoadPicture2ReadsEveryFormatAndReportsTheRest) {
  for (const char* picture : {"logo.jpg", "logo.png", "logo.gif"})
    EXPECT_EQ(FileSystemUtil::LoadPicture2(fs::path(NBR_TEST_DATA) / picture).size(), QSize(16, 16)) << picture;
  EXPECT_EQ(ErrorLog(), "");

  WriteAll(folder_ / "avatar.png", "not a picture");
  // A failed load does not throw: the caller gets a null image, and the log names the path.
  EXPECT_TRUE(FileSystemUtil::LoadPicture2(folder_ / "avatar.png").isNull());
  EXPECT_TRUE(FileSystemUtil::LoadPicture2(folder_ / "missing.gif").isNull());
  const std::string log = ErrorLog();
  EXPECT_NE(log.find(" *** FileSystemUtil:LoadPicture2(path=" + (folder_ / "avatar.png").string() + ") error [481]: "),
            std::string::npos);
  EXPECT_NE(log.find("LoadPicture2(path=" + (folder_ / "missing.gif").string() + ")"), std::string::npos);
}

TEST_F(FileSystemUtilTest, BackupCopiesBesideTheFile) {
  WriteAll(folder_ / "app.config", "<configuration version=\"2.0\"/>");
  WriteAll(folder_ / "~app.config", "old copy");
  ::chmod((folder_ / "app.config").c_str(), 0600);

  FileSystemUtil::Backup(folder_, "app.config");

  EXPECT_EQ(ReadAll(folder_ / "~app.config"), "<configuration version=\"2.0\"/>");
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "~app.config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // a copy of a private file stays private
  EXPECT_EQ(Console(), "\r\n Backing up app.config...");
}

// A copy that already holds the file is not written again (a new file would get a new inode);
// one more open than the original is closed to others.
TEST_F(FileSystemUtilTest, BackupLeavesAnEqualCopyUnlessItIsMoreOpen) {
  // Gives the number that identifies a file on its file system, or 0 if stat fails. Content alone
  // could not show whether an equal copy was written again.
  const auto inode = [](const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  WriteAll(folder_ / "app.config", "<configuration version=\"2.0\"/>");
  ::chmod((folder_ / "app.config").c_str(), 0600);
  FileSystemUtil::Backup(folder_, "app.config");
  const auto first = inode(folder_ / "~app.config");
  FileSystemUtil::Backup(folder_, "app.config");
  EXPECT_EQ(inode(folder_ / "~app.config"), first);

  ::chmod((folder_ / "~app.config").c_str(), 0644);
  // The content is still equal, but 0644 lets others read what 0600 keeps to the owner, so this
  // call has to act although there is nothing new to copy.
  FileSystemUtil::Backup(folder_, "app.config");
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "~app.config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadAll(folder_ / "~app.config"), "<configuration version=\"2.0\"/>");
}

TEST_F(FileSystemUtilTest, FailedBackupRaises101AndKeepsTheOldCopy) {
  WriteAll(folder_ / "~app.config", "old copy");
  try {
    // There is no app.config to copy. Should Backup return normally, FAIL ends the test on the
    // next line.
    FileSystemUtil::Backup(folder_, "app.config");
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), 101);
    EXPECT_EQ(e.Source(), "FileSystemUtil.Backup");
    // Only the beginning is fixed; the cause after the colon is left open.
    EXPECT_EQ(e.Description().rfind("Failed to backup app.config: ", 0), 0u) << e.Description();
  }
  EXPECT_EQ(ReadAll(folder_ / "~app.config"), "old copy");
  EXPECT_THROW(FileSystemUtil::Backup(folder_, "../app.config"), Platform::Error);
}

TEST_F(FileSystemUtilTest, ClearTempFoldersDeletesOnlyRegularFiles) {
  const fs::path outside = folder_ / "outside";
  fs::create_directories(outside);
  WriteAll(outside / "keep.txt", "keep");
  WriteAll(folder_ / "Temp" / "radar", "download");
  WriteAll(folder_ / "Temp" / "radar.jpg", "jpeg");
  WriteAll(folder_ / "Cache" / "Warnings.xml", "<warnings/>");
  // Cleaning stays on the top level of each folder, so a subfolder keeps its files.
  fs::create_directories(folder_ / "Cache" / "sub");
  WriteAll(folder_ / "Cache" / "sub" / "nested.txt", "nested");
  // The link must survive as a link, and the file it points to must survive as well.
  fs::create_symlink(outside / "keep.txt", folder_ / "Temp" / "link");

  FileSystemUtil::ClearTempFolders();

  EXPECT_FALSE(fs::exists(folder_ / "Temp" / "radar"));
  EXPECT_FALSE(fs::exists(folder_ / "Temp" / "radar.jpg"));
  EXPECT_FALSE(fs::exists(folder_ / "Cache" / "Warnings.xml"));
  EXPECT_TRUE(fs::exists(folder_ / "Cache" / "sub" / "nested.txt"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "Temp" / "link"));
  EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep");

  // A Temp folder that is itself a link is not followed.
  fs::remove_all(folder_ / "Temp");
  fs::create_directory_symlink(outside, folder_ / "Temp");
  FileSystemUtil::ClearTempFolders();
  EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep");

  // No folders at all: nothing to do, nothing reported.
  ClientContext::Instance().programFolder = folder_ / "missing";
  EXPECT_NO_THROW(FileSystemUtil::ClearTempFolders());
  EXPECT_EQ(ErrorLog(), "");
}

// The client's exit clears part files by the engine's own rule: one a transfer still writes
// (holds) stays, whatever engine writes it; one nobody holds goes, with every other file.
TEST_F(FileSystemUtilTest, ClearTempFoldersLeavesThePartFileATransferStillWrites) {
  const fs::path live = folder_ / "Temp" / ".radar.partAb12Cd";
  const fs::path stale = folder_ / "Temp" / ".warn.partEf34Gh";
  WriteAll(live, "half a download");
  WriteAll(stale, "left by an engine that ended");
  WriteAll(folder_ / "Temp" / "radar", "download");
  // flock ties the lock to this one open of the file, so another open conflicts with it even
  // within the same process; that lets the test play the transfer. LOCK_NB makes a refused lock
  // fail at once instead of hanging the test.
  const int held = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  FileSystemUtil::ClearTempFolders();
  ::close(held);

  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(folder_ / "Temp" / "radar"));
  EXPECT_EQ(ErrorLog(), "");
}

// Another engine on the same program folder (one that refused this client's own) keeps its
// downloads in progress in Temp: the client's exit leaves them, and still empties Cache.
// Whether another engine serves the folder is the download controller's to tell.
TEST_F(FileSystemUtilTest, ClearTempFoldersLeavesTempToAnotherEnginesDownloads) {
  const char kLeft[] = "Temp is left as it is: another download engine serves this program folder.";
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another engine serves the folder" : "no other engine");
    // No lock is held on this file, so the argument alone decides whether it stays.
    WriteAll(folder_ / "Temp" / "a.part", "half a download");
    WriteAll(folder_ / "Cache" / "x", "cached");
    const std::string consoleBefore = Console();

    FileSystemUtil::ClearTempFolders(another);

    // Comparing with the flag covers both passes: the file exists exactly when another engine
    // serves the folder.
    EXPECT_EQ(fs::exists(folder_ / "Temp" / "a.part"), another);
    EXPECT_FALSE(fs::exists(folder_ / "Cache" / "x"));
    EXPECT_EQ(Console().substr(consoleBefore.size()), another ? std::string("\r\n ") + kLeft : std::string());
  }
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace NBRClient
