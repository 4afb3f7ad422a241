#pragma once
// The client's file operations on its program folder: emptying the download folders,
// keeping a backup copy of a file, loading a picture of any format the image readers know,
// and storing a downloaded map image as the newest animation frame.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <QImage>

#include "Map.h"

namespace NBRClient::FileSystemUtil {

// Deletes the regular files directly in Temp and Cache of the program folder; folders,
// symbolic links and anything they point to stay, and so does a part file that a transfer
// still writes (the engine's rule, NBRDownload::RemovePartFileIfStale). Temp stays whole, and the console says so,
// when `anotherEngineServes` (a download engine other than this client's own holds the
// folder: Temp holds its downloads in progress). Never reports an error.
void ClearTempFolders(bool anotherEngineServes = false) noexcept;

// Copies folder/fileName to folder/~fileName, replacing an older copy only once the new one
// is complete. Raises error 101 on failure.
void Backup(const std::filesystem::path& folder, std::string_view fileName);

// The picture in the file, or a null image after the failure has been written to the console.
QImage LoadPicture2(const std::filesystem::path& path);

// Stores Temp/<id> as the map's newest frame Cache/<id>_1.jpg (also kept as Temp/<id>.jpg),
// shifting the frames up to animationFrames one place older. The download is converted
// first, so a picture that cannot be read leaves every frame as it was. Returns true when
// the new frame is in place; failures are written to the console.
bool Reorder(std::string_view id, int animationFrames, int smoothing);
// The same for a catalog map: its ID, AnimationFrames and Smoothing.
bool Reorder(const NBRMap::Map& map);

// Cache/<id>_<frame>.jpg of the program folder.
std::filesystem::path FramePath(std::string_view id, int frame);

}  // namespace NBRClient::FileSystemUtil
