#pragma once
// One shapefile's files as a set: the names its files have, found as GDAL finds them (the
// reader, the writer and the set's own read and save use these alone), and the mark each save
// puts on the .shp, .shx and .dbf, so that a read tells files of one save from files of
// several (a synchronising tool that has delivered some of another machine's save).
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MapKit {

// The file of the shapefile `shp` with the lower-case `extension` (".shx"): the lower-case name
// where it is a file, else the upper-case one where that is, else the lower-case name (the one
// a save makes). The ".shp" is `shp` itself.
std::filesystem::path ShapefileMember(const std::filesystem::path& shp, std::string_view extension);
// Every file of the set (ShapefileSetExtensions), in that order, each found so.
std::vector<std::filesystem::path> ShapefileMembers(const std::filesystem::path& shp);

// Eight bytes of a save, written with a tag that tells them from whatever another program may
// leave there.
using SaveMark = std::array<unsigned char, 8>;

// Where a member carries the mark: in the .shp and .shx, bytes 4-15 of the five unused words of
// the main header; in the .dbf, bytes 16-27 of the header, reserved by dBase for multi-user
// use and read by no shapefile reader (not the record count, the transaction, encryption, MDX
// or language bytes). Nothing for a file that carries none.
struct MarkPlace {
  std::size_t At, Length;
};
std::optional<MarkPlace> SaveMarkPlace(std::string_view extension);

// Marks the files of one save, each held whole under its extension (".shp"; other files are
// passed over), with the save's mark: a digest of what its .shp, .shx and .dbf hold, their marks
// and the .dbf's date left out. Two saves thus carry one mark only where they hold the same
// records, so files of both still make one whole set; and a save run again on the same content
// writes the same bytes.
void MarkSave(const std::vector<std::pair<std::string, std::string*>>& files);
// The mark a member's first bytes carry; nothing for one without (another program's save).
std::optional<SaveMark> SaveMarkOf(std::string_view bytes, std::string_view extension);

// The .shp, .shx and .dbf of `shp` that are there and marked, grouped by the save whose mark
// they carry, each group in that order: more than one group is files of different saves. An
// unmarked member belongs to no group and is judged by its records alone.
std::vector<std::vector<std::filesystem::path>> MarkedSaves(const std::filesystem::path& shp);

// The groups in words: "the .shp and .shx are of one save and the .dbf of another" (of
// `names`, each as given).
std::string DifferentSavesInWords(const std::vector<std::vector<std::string>>& names);

// Raises Error(BadFormat) when the marked members of the shapefile at path are of more than
// one save: no one shapefile.
void CheckOneSave(const std::string& path);

}  // namespace MapKit
