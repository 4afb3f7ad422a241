// A shapefile set's files as one save: each save marks its .shp, .shx and .dbf with one mark of
// what it holds, in bytes GDAL reads past; a read refuses marked files of different saves and reads
// unmarked ones (another program's) as before; the files are found, and saved, under the names
// they have.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Error.h"
#include "FileLayers.h"
#include "FileVectorLayer.h"
#include "ShapefileSet.h"

using namespace MapKit;

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}
// The bytes with the mark's place zeroed, as another program's save leaves it.
std::string Unmarked(std::string bytes, const std::string& extension) {
  if (const auto place = SaveMarkPlace(extension)) bytes.replace(place->At, place->Length, place->Length, '\0');
  return bytes;
}

// Everything GDAL reads of a shapefile: its fields, and each feature's fields and geometry.
std::string AsGdalReadsIt(const fs::path& shp) {
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(shp.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) return "unreadable";
  std::ostringstream out;
  OGRLayer* layer = ds->GetLayer(0);
  out << layer->GetFeatureCount() << " features, " << OGRGeometryTypeToName(layer->GetGeomType());
  if (const char* encoding = layer->GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE")) out << ", " << encoding;
  for (int i = 0; i < layer->GetLayerDefn()->GetFieldCount(); ++i) {
    const OGRFieldDefn* field = layer->GetLayerDefn()->GetFieldDefn(i);
    out << "\n" << field->GetNameRef() << " " << field->GetFieldTypeName(field->GetType()) << " " << field->GetWidth();
  }
  for (auto& feature : *layer) {
    out << "\n" << feature->GetFID() << ":";
    for (int i = 0; i < feature->GetFieldCount(); ++i) out << " " << feature->GetFieldAsString(i);
    if (const OGRGeometry* g = feature->GetGeometryRef()) out << " " << g->exportToWkt();
  }
  return out.str();
}

std::vector<std::string> NamesOf(const VectorLayer& layer) {
  std::vector<std::string> names;
  for (const auto& shape : layer.Shapes()) names.push_back(shape->GetField("Name"));
  return names;
}

class ShapefileSetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  fs::path Folder() const { return dir.path().toStdString(); }
  fs::path Shp() const { return Folder() / "MyLocations.shp"; }
  fs::path Member(const char* extension) const { return fs::path(Shp()).replace_extension(extension); }

  // A set of point locations saved at `shp` with these names, in this order.
  static void SaveSet(const fs::path& shp, const std::vector<std::pair<std::string, Point>>& locations) {
    auto layer = std::make_shared<FileVectorLayer>();
    layer->AddField("Type", XgisFieldTypeString, 35, 0);
    layer->AddField("Name", XgisFieldTypeString, 35, 0);
    layer->Build(shp.string(), Extent::Of(-125, 24, -66, 50), XgisShapeTypePoint);
    for (const auto& [name, at] : locations) {
      auto s = layer->CreateShape(XgisShapeTypePoint);
      s->Lock(99);
      s->AddPart();
      s->AddPoint(at);
      s->SetField("Type", "MyLocation");
      s->SetField("Name", name);
      s->Unlock();
    }
    ASSERT_TRUE(layer->SaveAll());
  }
  std::shared_ptr<VectorLayer> Open() const {
    return std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(Shp().string(), "My Locations"));
  }

  QTemporaryDir dir;
};

// Every member of one save carries the same mark, one for each content saved, in the unused
// header bytes only; GDAL reads a marked set as it reads the same set unmarked.
TEST_F(ShapefileSetTest, EachSaveMarksItsMembersAloneAndGdalReadsThemAsBefore) {
  SaveSet(Shp(), {{"Norman", {-97.5, 35.4}}, {"Wichita", {-97.3, 37.7}}});
  std::map<std::string, std::string> first;
  for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) first[extension] = Bytes(Member(extension));
  const auto mark = SaveMarkOf(first[".shp"], ".shp");
  ASSERT_TRUE(mark);
  EXPECT_EQ(SaveMarkOf(first[".shx"], ".shx"), mark);
  EXPECT_EQ(SaveMarkOf(first[".dbf"], ".dbf"), mark);
  EXPECT_FALSE(SaveMarkPlace(".prj"));
  EXPECT_FALSE(SaveMarkPlace(".cpg"));
  // Never a byte a reader uses: the .shp's words 0 and 24-99, the .dbf's 0-15 and 28-31.
  EXPECT_EQ(SaveMarkPlace(".shp")->At, 4u);
  EXPECT_LE(SaveMarkPlace(".shp")->At + SaveMarkPlace(".shp")->Length, 24u);
  EXPECT_EQ(SaveMarkPlace(".dbf")->At, 16u);
  EXPECT_LE(SaveMarkPlace(".dbf")->At + SaveMarkPlace(".dbf")->Length, 28u);

  const std::string marked = AsGdalReadsIt(Shp());
  EXPECT_NE(marked.find("0: MyLocation Norman POINT (-97.5 35.4)"), std::string::npos) << marked;
  EXPECT_NE(marked.find("1: MyLocation Wichita POINT (-97.3 37.7)"), std::string::npos) << marked;
  const fs::path other = Folder() / "unmarked";
  fs::create_directory(other);
  for (const auto& [extension, bytes] : first) Write(other / ("MyLocations" + extension), Unmarked(bytes, extension));
  EXPECT_EQ(AsGdalReadsIt(other / "MyLocations.shp"), marked);
  EXPECT_EQ(NamesOf(*Open()), (std::vector<std::string>{"Norman", "Wichita"}));

  // Saved on another day: the .dbf's date differs, the mark does not.
  std::map<std::string, std::string> otherDay = first;
  otherDay[".dbf"][3] = static_cast<char>(otherDay[".dbf"][3] % 28 + 1);
  ASSERT_NE(otherDay[".dbf"], first[".dbf"]);
  MarkSave({{".shp", &otherDay[".shp"]}, {".shx", &otherDay[".shx"]}, {".dbf", &otherDay[".dbf"]}});
  EXPECT_EQ(SaveMarkOf(otherDay[".dbf"], ".dbf"), mark);
  EXPECT_EQ(otherDay[".shp"], first[".shp"]);

  // The same content saved again: the same mark, so that files of the two make one set; other
  // content (a name changed): another mark, on every member.
  SaveSet(Shp(), {{"Norman", {-97.5, 35.4}}, {"Wichita", {-97.3, 37.7}}});
  EXPECT_EQ(SaveMarkOf(Bytes(Shp()), ".shp"), mark);
  EXPECT_EQ(SaveMarkOf(Bytes(Member(".dbf")), ".dbf"), mark);
  SaveSet(Shp(), {{"Norman", {-97.5, 35.4}}, {"Wichita Falls", {-97.3, 37.7}}});
  const auto renamed = SaveMarkOf(Bytes(Shp()), ".shp");
  ASSERT_TRUE(renamed);
  EXPECT_NE(renamed, mark);
  EXPECT_EQ(SaveMarkOf(Bytes(Member(".shx")), ".shx"), renamed);
  EXPECT_EQ(SaveMarkOf(Bytes(Member(".dbf")), ".dbf"), renamed);
}

// Machine B's save (Alpha, Bravo, Charlie) and machine A's (Alpha, Charlie, Delta), as many
// records each, their members mixed: marked members of different saves are refused in words,
// whatever the record counts say; an unmarked member (another program's) is judged by its
// records alone, as before.
TEST_F(ShapefileSetTest, MarkedMembersOfDifferentSavesAreRefusedAndUnmarkedOnesReadAsBefore) {
  const fs::path b = Folder() / "b", a = Folder() / "a";
  fs::create_directory(b);
  fs::create_directory(a);
  SaveSet(b / "MyLocations.shp", {{"Alpha", {-97.4, 35.2}}, {"Bravo", {-97.3, 37.7}}, {"Charlie", {-96.0, 36.0}}});
  SaveSet(a / "MyLocations.shp", {{"Alpha", {-97.4, 35.2}}, {"Charlie", {-96.0, 36.0}}, {"Delta", {-99.0, 39.0}}});
  const struct {
    const char* name;
    std::vector<std::string> fromB;      // the members of B's save; the others A's
    std::vector<std::string> unmarked;   // members whose mark another program's save left out
    std::vector<std::string> read;       // empty: refused
    const char* told;
  } rows[] = {
      {"marks equal", {}, {}, {"Alpha", "Charlie", "Delta"}, ""},
      {"differ in .dbf", {".dbf"}, {}, {}, "its .shp and .shx are of one save and .dbf of another"},
      {"differ in .shx", {".shx"}, {}, {}, "its .shp and .dbf are of one save and .shx of another"},
      {"differ in .shp and .shx", {".shp", ".shx"}, {}, {}, "its .shp and .shx are of one save and .dbf of another"},
      {"an unmarked member among marked", {".dbf"}, {".dbf"}, {"Alpha", "Bravo", "Charlie"}, ""},
      {"two marked of different saves, one unmarked", {".dbf"}, {".shx"}, {}, "its .shp and .dbf are of different saves"},
      {"all unmarked", {".dbf"}, {".shp", ".shx", ".dbf"}, {"Alpha", "Bravo", "Charlie"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
      const bool fromB = std::find(row.fromB.begin(), row.fromB.end(), extension) != row.fromB.end();
      std::string bytes = Bytes((fromB ? b : a) / ("MyLocations" + extension));
      if (std::find(row.unmarked.begin(), row.unmarked.end(), extension) != row.unmarked.end())
        bytes = Unmarked(bytes, extension);
      Write(Member(extension.c_str()), bytes);
    }
    EXPECT_EQ(MarkedSaves(Shp()).size(), *row.told ? 2u : row.unmarked.size() >= 2 ? 0u : 1u);
    if (!*row.told) {
      EXPECT_EQ(NamesOf(*Open()), row.read);
      continue;
    }
    try {
      Open();
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), BadFormat);
      EXPECT_NE(std::string(e.what()).find("MyLocations.shp\" is not whole: " + std::string(row.told) +
                                           "; they are files of different saves"),
                std::string::npos)
          << e.what();
    }
  }
}

// .SHX and .DBF beside a lower-case .shp (and the other way round): found as GDAL finds them,
// read, and saved under the names they have, no second file of the set made beside them.
TEST_F(ShapefileSetTest, MembersAreFoundAndSavedUnderTheNamesTheyHave) {
  SaveSet(Shp(), {{"Norman", {-97.5, 35.4}}});
  fs::rename(Member(".shx"), Member(".SHX"));
  fs::rename(Member(".dbf"), Member(".DBF"));
  EXPECT_EQ(ShapefileMembers(Shp()),
            (std::vector<fs::path>{Shp(), Member(".SHX"), Member(".DBF"), Member(".prj"), Member(".cpg")}));
  auto layer = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(Shp().string(), "My Locations"));
  ASSERT_TRUE(layer);
  EXPECT_EQ(NamesOf(*layer), std::vector<std::string>{"Norman"});
  auto s = layer->CreateShape(XgisShapeTypePoint);
  s->Lock(99);
  s->AddPart();
  s->AddPoint({-97.3, 37.7});
  s->SetField("Type", "MyLocation");
  s->SetField("Name", "Wichita");
  s->Unlock();
  ASSERT_TRUE(layer->SaveAll());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MyLocations.DBF", "MyLocations.SHX", "MyLocations.cpg", "MyLocations.prj",
                                             "MyLocations.shp"}));
  EXPECT_EQ(SaveMarkOf(Bytes(Member(".DBF")), ".dbf"), SaveMarkOf(Bytes(Shp()), ".shp"));
  EXPECT_EQ(NamesOf(*Open()), (std::vector<std::string>{"Norman", "Wichita"}));
  const std::string read = AsGdalReadsIt(Shp());
  EXPECT_NE(read.find("1: MyLocation Wichita POINT (-97.3 37.7)"), std::string::npos) << read;

  // A lower-case name is the one found where both are there, as GDAL takes it.
  fs::copy_file(Member(".DBF"), Member(".dbf"));
  EXPECT_EQ(ShapefileMember(Shp(), ".dbf"), Member(".dbf"));
  // And where neither is, the lower-case name a save makes.
  EXPECT_EQ(ShapefileMember(Shp(), ".qix"), Member(".qix"));
}

}  // namespace
