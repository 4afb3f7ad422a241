/*
 * Finds the files of one shapefile, stamps its .shp, .shx and .dbf with a shared mark when they
 * are saved, and later tells from the marks whether they belong together. MarkSave hashes the
 * contents held in memory and writes tag and mark into their headers. On the reading side
 * CheckOneSave has MarkedSaves group the files on disk by mark, and raises an error at two groups
 * or more. Both sides take the position from SaveMarkPlace, so what one writes the other finds.
 */
#include "ShapefileSet.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "Error.h"
#include "GisFiles.h"

namespace MapKit {

namespace {

namespace fs = std::filesystem;

// Tells a mark of this program's saves from other bytes another writer may leave there.
constexpr char kTag[4] = {'N', 'b', 'r', 'M'};

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

bool IsFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// The first bytes of a file, as many as it has up to `length`.
std::string FirstBytes(const fs::path& file, std::size_t length) {
  // A file that cannot be opened reads 0 bytes and gives an empty string, which SaveMarkOf treats
  // as unmarked.
  std::ifstream in(file, std::ios::binary);
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

}  // namespace

fs::path ShapefileMember(const fs::path& shp, std::string_view extension) {
  if (extension == ".shp") return shp;
  const fs::path lower = fs::path(shp).replace_extension(std::string(extension));
  if (IsFile(lower)) return lower;
  const fs::path upper = fs::path(shp).replace_extension(Upper(extension));
  return IsFile(upper) ? upper : lower;
}

std::vector<fs::path> ShapefileMembers(const fs::path& shp) {
  std::vector<fs::path> members;
  for (const std::string& extension : ShapefileSetExtensions()) members.push_back(ShapefileMember(shp, extension));
  return members;
}

// The length is the 4-byte tag plus the 8-byte mark, 12 in all, so a .shp or .shx needs at least
// 16 bytes to carry one and a .dbf 28. If a place moves, marks already on disk are no longer
// found.
std::optional<MarkPlace> SaveMarkPlace(std::string_view extension) {
  const std::string upper = Upper(extension);
  if (upper == ".SHP" || upper == ".SHX") return MarkPlace{4, sizeof kTag + sizeof(SaveMark)};
  if (upper == ".DBF") return MarkPlace{16, sizeof kTag + sizeof(SaveMark)};
  return std::nullopt;
}

void MarkSave(const std::vector<std::pair<std::string, std::string*>>& files) {
  QCryptographicHash digest(QCryptographicHash::Sha256);
  // The outer loop fixes the order of hashing, so the order of the list does not change the mark.
  for (const char* kind : {".shp", ".shx", ".dbf"})
    for (const auto& [extension, bytes] : files) {
      if (Upper(extension) != Upper(kind)) continue;
      std::string held = *bytes;
      const auto place = SaveMarkPlace(kind);
      // The mark's own bytes are zeroed in the copy; otherwise marking the same content again
      // would give another digest.
      if (held.size() >= place->At + place->Length) held.replace(place->At, place->Length, place->Length, '\0');
      if (Upper(kind) == ".DBF" && held.size() >= 4) held.replace(1, 3, 3, '\0');  // the date of the save
      // Length and kind go in ahead of the content, such as "100.shp" for 100 bytes, so that bytes
      // shifted from the end of one file to the start of the next still change the digest.
      const std::string length = std::to_string(held.size()) + kind;
      digest.addData(QByteArrayView(length.data(), static_cast<qsizetype>(length.size())));
      digest.addData(QByteArrayView(held.data(), static_cast<qsizetype>(held.size())));
    }
  const QByteArray sum = digest.result();
  SaveMark mark;
  std::memcpy(mark.data(), sum.constData(), mark.size());
  for (const auto& [extension, bytes] : files) {
    const auto place = SaveMarkPlace(extension);
    // A file too short for the place has counted in the digest above but gets no mark itself.
    if (!place || bytes->size() < place->At + place->Length) continue;
    std::memcpy(bytes->data() + place->At, kTag, sizeof kTag);
    std::memcpy(bytes->data() + place->At + sizeof kTag, mark.data(), mark.size());
  }
}

std::optional<SaveMark> SaveMarkOf(std::string_view bytes, std::string_view extension) {
  const auto place = SaveMarkPlace(extension);
  if (!place || bytes.size() < place->At + place->Length) return std::nullopt;
  if (std::memcmp(bytes.data() + place->At, kTag, sizeof kTag) != 0) return std::nullopt;
  SaveMark mark;
  std::memcpy(mark.data(), bytes.data() + place->At + sizeof kTag, mark.size());
  return mark;
}

std::vector<std::vector<fs::path>> MarkedSaves(const fs::path& shp) {
  std::vector<std::pair<SaveMark, std::vector<fs::path>>> saves;
  for (const char* extension : {".shp", ".shx", ".dbf"}) {
    const fs::path member = ShapefileMember(shp, extension);
    if (!IsFile(member)) continue;
    const auto place = SaveMarkPlace(extension);
    const auto mark = SaveMarkOf(FirstBytes(member, place->At + place->Length), extension);
    if (!mark) continue;
    const auto save = std::find_if(saves.begin(), saves.end(), [&](const auto& s) { return s.first == *mark; });
    if (save == saves.end()) saves.push_back({*mark, {member}});
    else save->second.push_back(member);
  }
  std::vector<std::vector<fs::path>> groups;
  for (auto& save : saves) groups.push_back(std::move(save.second));
  return groups;
}

std::string DifferentSavesInWords(const std::vector<std::vector<std::string>>& names) {
  std::vector<std::vector<std::string>> groups = names;
  // The save most of them share is named first.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  const auto joined = [](const std::vector<std::string>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) text += (i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + list[i];
    return text;
  };
  // With .shp in one group and .shx and .dbf in the other, this gives ".shx and .dbf are of one
  // save and .shp of another". Two groups of one file each have no larger save to name first, so
  // they are listed together below.
  if (groups.size() == 2 && groups[0].size() > 1) return joined(groups[0]) + " are of one save and " + joined(groups[1]) + " of another";
  std::vector<std::string> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return joined(all) + (all.size() == 2 ? " are of different saves" : " are each of a different save");
}

void CheckOneSave(const std::string& path) {
  const auto saves = MarkedSaves(path);
  // Files without marks, or with one mark among them, pass here.
  if (saves.size() < 2) return;
  std::vector<std::vector<std::string>> names;
  for (const auto& save : saves) {
    names.emplace_back();
    for (const fs::path& member : save) names.back().push_back(member.extension().string());
  }
  throw Error(BadFormat, "\"" + path + "\" is not whole: its " + DifferentSavesInWords(names) +
                             "; they are files of different saves");
}

}  // namespace MapKit
