/*
 * Takes everything under a folder into memory and later rebuilds the folder from it. The
 * constructor walks the tree once and keeps an Entry for each name, a folder before what is in it.
 * PutBack empties the folder, makes the entries in that order, then goes over them backwards for
 * folder modes and times.
 */
#include "FolderImage.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace NBRTest {

namespace fs = std::filesystem;

namespace {
std::string BytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fail(const std::string& what, const fs::path& name) {
  throw std::runtime_error("cannot put back " + name.string() + ": " + what);
}
}  // namespace

std::map<std::string, std::string> MarksOf(const fs::path& file) {
  std::map<std::string, std::string> marks;
  std::string names(4096, '\0');
  const ssize_t length = ::llistxattr(file.c_str(), names.data(), names.size());
  if (length <= 0) return marks;
  // The names come as one run, each ended by a NUL: "user.a" and "user.b" take 14 bytes, and the
  // second starts at 7.
  for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(file.c_str(), name.c_str(), value.data(), value.size());
    if (size >= 0) marks[name] = value.substr(0, static_cast<std::size_t>(size));
  }
  return marks;
}

FolderImage::FolderImage(const fs::path& folder) : folder_(folder) {
  std::map<std::pair<dev_t, ino_t>, fs::path> seen;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    Entry entry;
    entry.name = item.path().lexically_relative(folder);
    if (::lstat(item.path().c_str(), &entry.st) != 0) continue;  // gone meanwhile: not there
    if (S_ISLNK(entry.st.st_mode)) {
      entry.bytes = fs::read_symlink(item.path()).string();
    } else if (S_ISREG(entry.st.st_mode)) {
      // Device and inode tell a file apart. A second name for one already seen adds nothing to the
      // map and is kept as a link to the first name, without its bytes.
      const auto [first, added] = seen.emplace(std::make_pair(entry.st.st_dev, entry.st.st_ino), entry.name);
      if (!added) entry.sameAs = first->second;
      else entry.bytes = BytesOf(item.path());
    }
    if (!S_ISLNK(entry.st.st_mode)) entry.marks = MarksOf(item.path());
    entries_.push_back(std::move(entry));
  }
}

void FolderImage::PutBack() const {
  for (const auto& item : fs::directory_iterator(folder_)) fs::remove_all(item.path());
  for (const Entry& entry : entries_) {
    const fs::path name = folder_ / entry.name;
    if (S_ISDIR(entry.st.st_mode)) {
      // The folder's recorded mode waits for the last pass, since one without write permission
      // would take no entries.
      fs::create_directory(name);
    } else if (S_ISLNK(entry.st.st_mode)) {
      fs::create_symlink(entry.bytes, name);
      continue;
    } else if (!entry.sameAs.empty()) {
      if (::link((folder_ / entry.sameAs).c_str(), name.c_str()) != 0) Fail("link", name);
      // Bytes, marks and mode belong to the file, not the name, so they were put back with the
      // first name.
      continue;
    } else if (S_ISREG(entry.st.st_mode)) {
      std::ofstream(name, std::ios::binary) << entry.bytes;
    } else {
      continue;  // no pipes or devices in the folders of these tests
    }
    // Marks go on before the mode: user attributes need write permission, which the recorded mode
    // may take away.
    for (const auto& [mark, value] : entry.marks)
      if (::lsetxattr(name.c_str(), mark.c_str(), value.data(), value.size(), 0) != 0) Fail("mark " + mark, name);
    if (!S_ISDIR(entry.st.st_mode) && ::chmod(name.c_str(), entry.st.st_mode & 07777) != 0) Fail("mode", name);
  }
  // A folder's mode and every time last, a folder's once what is in it was made.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    // Going backwards reaches the contents before their folder, so a mode that bars entry cannot
    // cut off what is still to be set.
    if (S_ISDIR(entry->st.st_mode) && ::chmod((folder_ / entry->name).c_str(), entry->st.st_mode & 07777) != 0)
      Fail("mode", folder_ / entry->name);
    const timespec times[2] = {entry->st.st_atim, entry->st.st_mtim};
    // Sets a symbolic link's own times, not those of its target.
    if (::utimensat(AT_FDCWD, (folder_ / entry->name).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      Fail("times", folder_ / entry->name);
  }
}

}  // namespace NBRTest
