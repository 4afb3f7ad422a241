/*
 * Manages the program folder's Temp and Cache and turns a downloaded map image into the newest
 * frame of its animation. Reorder takes Temp/<id> through reading, smoothing and JPEG encoding,
 * then shifts the cached frames and copies the result in as frame 1. That order matters:
 * everything that can fail on a bad picture happens before a cached frame is touched. Backup
 * raises its failures, while Reorder and LoadPicture2 report theirs to the console and return
 * false or a null image.
 */
#include "FileSystemUtil.h"

#include <algorithm>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "AtomicFile.h"
#include "ClientContext.h"
#include "Error.h"
#include "KnownFile.h"
#include "PartFiles.h"
#include "Paths.h"
#include "RegularFile.h"

namespace NBRClient::FileSystemUtil {

namespace {
namespace fs = std::filesystem;

constexpr int kBackupFailed = 101;
constexpr int kInvalidPicture = 481;
constexpr int kJpegQuality = 90;

fs::path ProgramFolder() { return ClientContext::Instance().programFolder; }

QString ToQString(const fs::path& path) { return QString::fromStdString(path.string()); }

// Sets `why` only when the result is null; callers use it for their error text.
QImage ReadPicture(const fs::path& path, std::string& why) {
  QImageReader reader(ToQString(path));
  QImage picture = reader.read();
  if (picture.isNull()) why = reader.errorString().toStdString();
  return picture;
}

// The JPEG smoothing of the imaging kit: each pixel keeps 1 - 8*SF of itself and takes SF
// from each of its eight neighbours, SF = smoothing / 1024 (smoothing 0 to 100).
QImage Smooth(const QImage& source, int smoothing) {
  QImage image = source.convertToFormat(QImage::Format_RGB32);
  smoothing = std::clamp(smoothing, 0, 100);
  if (smoothing == 0 || image.width() < 2 || image.height() < 2) return image;
  const double sf = smoothing / 1024.0;
  // The sums must come from unchanged pixels. Reading from the image being written would mix
  // already smoothed neighbours into each later pixel.
  const QImage in = image.copy();
  const int w = in.width(), h = in.height();
  for (int y = 0; y < h; ++y) {
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          // At the border the nearest edge pixel stands in for the one outside, so each pixel has
          // eight neighbours and the weights still add up to 1.
          const QRgb p = in.pixel(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
          sum[0] += qRed(p);
          sum[1] += qGreen(p);
          sum[2] += qBlue(p);
        }
      const QRgb c = in.pixel(x, y);
      const auto mix = [&](int self, double neighbours) {
        // Adding 0.5 before the cast rounds to nearest. With smoothing 100, SF is 0.0977: a lone
        // 255 among zeros becomes 255 * 0.21875 + 0.5 = 56, and each zero beside it becomes 255 *
        // 0.0977 + 0.5 = 25.
        return std::clamp(static_cast<int>(self * (1 - 8 * sf) + neighbours * sf + 0.5), 0, 255);
      };
      out[x] = qRgb(mix(qRed(c), sum[0]), mix(qGreen(c), sum[1]), mix(qBlue(c), sum[2]));
    }
  }
  return image;
}

// Encodes in memory first, so an encoder failure raises before the target is touched.
void WriteJpeg(const QImage& picture, const fs::path& target) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(picture))
    Platform::Raise(kInvalidPicture, "Reorder", "Cannot write JPEG: " + writer.errorString().toStdString());
  // No check: written or raised.
  static_cast<void>(
      Platform::WriteFileAtomically(target, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

void ClearFolder(const fs::path& folder) noexcept {
  std::error_code ec;
  // A folder that is itself a link is left alone, as is every link inside.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  // An error while listing ends the loop quietly, and an entry whose status cannot be read is
  // skipped, since it does not count as a regular file.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!fs::is_regular_file(it->symlink_status(entryError))) continue;
    // A part file goes by the engine's own rule: one a live transfer writes stays.
    if (NBRDownload::IsPartFileName(it->path().filename().string()))
      NBRDownload::RemovePartFileIfStale(it->path());
    else
      fs::remove(it->path(), entryError);
  }
}
}  // namespace

fs::path FramePath(std::string_view id, int frame) {
  return ProgramFolder() / "Cache" / (std::string(id) + "_" + std::to_string(frame) + ".jpg");
}

void ClearTempFolders(bool anotherEngineServes) noexcept {
  // An exception leaving a noexcept function would end the process, and building the paths can
  // throw, hence the catch around everything.
  try {
    const fs::path root = ProgramFolder();
    if (anotherEngineServes)
      WriteLine("Temp is left as it is: another download engine serves this program folder.");
    else
      ClearFolder(root / "Temp");
    ClearFolder(root / "Cache");
  } catch (...) {
  }
}

void Backup(const fs::path& folder, std::string_view fileName) {
  WriteLine("Backing up " + std::string(fileName) + "...");
  try {
    // The name must stay inside the folder, so a slash and the two dot names are refused. The
    // raise lands in the catch below and reaches the caller as error 101, like a failed copy.
    if (fileName.empty() || fileName.find('/') != std::string_view::npos || fileName == "." || fileName == "..")
      Platform::Raise(Platform::InvalidArgument, "FileSystemUtil.Backup", "Not a file name");
    Platform::CopyFileAtomically(folder / fileName, folder / ("~" + std::string(fileName)));
  } catch (...) {
    const Platform::Error e = Platform::AsError(std::current_exception(), "FileSystemUtil.Backup");
    Platform::Raise(kBackupFailed, "FileSystemUtil.Backup",
                    "Failed to backup " + std::string(fileName) + ": " + e.Description());
  }
}

QImage LoadPicture2(const fs::path& path) {
  std::string why;
  QImage picture = ReadPicture(path, why);
  if (picture.isNull())
    ReportError("FileSystemUtil:LoadPicture2(path=" + path.string() + ")",
                Platform::Error(kInvalidPicture, "FileSystemUtil:LoadPicture2", "Invalid picture (" + why + ")"));
  return picture;
}

bool Reorder(std::string_view id, int animationFrames, int smoothing) {
  try {
    // The id becomes part of file names in Temp and Cache, so it is checked before a path is built
    // from it.
    if (!Platform::IsSafeId(id))
      Platform::Raise(Platform::InvalidArgument, "Reorder", "Map ID cannot name a file: " + std::string(id));
    const fs::path temp = ProgramFolder() / "Temp";
    const fs::path cache = ProgramFolder() / "Cache";
    const fs::path download = temp / std::string(id);
    std::error_code ec;
    // No download is not an error here: the result is false and nothing goes to the console.
    if (!fs::is_regular_file(download, ec)) return false;

    WriteLine("Converting to JPG Format...");
    std::string why;
    const QImage picture = ReadPicture(download, why);
    if (picture.isNull()) Platform::Raise(kInvalidPicture, "Reorder", "Invalid picture (" + why + ")");
    const fs::path converted = temp / (std::string(id) + ".jpg");
    WriteJpeg(Smooth(picture, smoothing), converted);

    // Only now that the new frame exists do the older ones move up.
    fs::create_directories(cache);
    // Runs from the oldest frame down, because a rename replaces its target. With animationFrames
    // 3, frame 2 replaces 3, then 1 becomes 2, and place 1 is free for the new picture; going
    // upwards would overwrite frame 2 before it had moved. With 1 nothing shifts and the copy
    // below replaces frame 1.
    for (int n = animationFrames - 1; n >= 1; --n) {
      const fs::path older = FramePath(id, n);
      // A gap in the sequence is skipped and the frames below it still move up.
      if (!fs::exists(fs::symlink_status(older))) continue;
      const fs::path next = FramePath(id, n + 1);
      fs::rename(older, next);
    }

    WriteLine("Copying to cache...");
    Platform::CopyFileAtomically(converted, FramePath(id, 1));
    return true;
  } catch (...) {
    ReportCaught("Reorder");
    return false;
  }
}

bool Reorder(const NBRMap::Map& map) { return Reorder(map.ID, map.AnimationFrames, map.Smoothing); }

}  // namespace NBRClient::FileSystemUtil
