// The user's locations: a shapefile created, filled, written, read back by GDAL's own tool
// and repacked after a delete; its style kept beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"
#include "Error.h"
#include "TestSeams.h"
#include "FileLayers.h"
#include "FileVectorLayer.h"
#include "Unwritable.h"

using namespace MapKit;

namespace {

// Runs ogrinfo on the file and returns what it printed; "" when the tool is not installed.
QString OgrInfo(const QString& path) {
  QString tool = QStandardPaths::findExecutable("ogrinfo");
  if (tool.isEmpty()) return {};
  QProcess p;
  p.start(tool, {"-ro", "-al", path});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

std::shared_ptr<Shape> AddLocation(FileVectorLayer& layer, Point p, const std::string& name) {
  auto s = layer.CreateShape(XgisShapeTypePoint);
  s->Lock(99);
  s->AddPart();
  s->AddPoint(p);
  s->SetField("Type", "MyLocation");
  s->Unlock();
  s->SetField("Name", name);
  return s;
}

class LocationsShapefileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = QDir(dir.path()).filePath("MyLocations.shp");
  }
  std::shared_ptr<FileVectorLayer> Build() {
    auto layer = std::make_shared<FileVectorLayer>();
    layer->SetName("My Locations");
    layer->AddField("Type", XgisFieldTypeString, 35, 0);
    layer->AddField("Name", XgisFieldTypeString, 35, 0);
    layer->Build(path.toStdString(), Extent::Of(-125, 24, -66, 50), XgisShapeTypePoint);
    return layer;
  }
  QTemporaryDir dir;
  QString path;
};

// The shapefile as GDAL itself reads it: one "fid:name" per feature, in file order.
std::vector<std::string> FeaturesByGdal(const QString& path) {
  std::vector<std::string> out;
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.toStdString().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) return {"unreadable"};
  for (auto& f : *ds->GetLayer(0)) out.push_back(std::to_string(f->GetFID()) + ":" + f->GetFieldAsString("Name"));
  return out;
}

TEST_F(LocationsShapefileTest, WrittenReadBackAndRepackedAfterDelete) {
  auto layer = Build();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(layer->Extent(), Extent::Of(-125, 24, -66, 50));  // empty: the extent it was built with
  EXPECT_TRUE(FeaturesByGdal(path).empty());
  AddLocation(*layer, {-97.5, 35.4}, "Norman");
  auto wichita = AddLocation(*layer, {-97.3, 37.7}, "Wichita");
  AddLocation(*layer, {-95.9, 41.3}, "Omaha");
  ASSERT_TRUE(layer->SaveAll());
  EXPECT_EQ(FeaturesByGdal(path), (std::vector<std::string>{"0:Norman", "1:Wichita", "2:Omaha"}));

  // Deleted and saved: the file is rewritten without a gap where Wichita was.
  wichita->Delete();
  ASSERT_TRUE(layer->SaveAll());
  EXPECT_EQ(FeaturesByGdal(path), (std::vector<std::string>{"0:Norman", "1:Omaha"}));
  EXPECT_TRUE(QDir(dir.path()).entryList(QStringList{".mapkit-save-*"}, QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

  // Reopened as a layer: the same two locations with their names.
  auto reopened = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(path.toStdString(), "My Locations"));
  ASSERT_EQ(reopened->ShapeCount(), 2);
  EXPECT_EQ(reopened->Shapes()[1]->GetField("Name"), "Omaha");
  EXPECT_EQ(reopened->Shapes()[1]->PointOnShape(), (Point{-95.9, 41.3}));
  EXPECT_TRUE(reopened->Writable());

  // And GDAL's own command-line reader sees the same file.
  QString info = OgrInfo(path);
  if (info.isEmpty()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  EXPECT_TRUE(info.contains("Feature Count: 2")) << info.toStdString();
  EXPECT_FALSE(info.contains("Wichita"));
  EXPECT_TRUE(info.contains("Type (String) = MyLocation"));
  EXPECT_TRUE(info.contains("POINT (-95.9 41.3)"));
  EXPECT_TRUE(info.contains("OGRFeature(MyLocations):1"));
  EXPECT_FALSE(info.contains("OGRFeature(MyLocations):2"));
}

TEST_F(LocationsShapefileTest, DeletingAllLeavesAnEmptyFile) {
  auto layer = Build();
  AddLocation(*layer, {-97.5, 35.4}, "Norman");
  ASSERT_TRUE(layer->SaveAll());
  for (const auto& s : std::vector<std::shared_ptr<Shape>>(layer->Shapes())) layer->Delete(s->Uid());
  ASSERT_TRUE(layer->SaveAll());
  auto reopened = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(path.toStdString(), "My Locations"));
  EXPECT_EQ(reopened->ShapeCount(), 0);
  EXPECT_EQ(reopened->Fields().size(), 2u);
}

TEST_F(LocationsShapefileTest, StyleFileIsReadBackWithTheLayer) {
  auto layer = Build();
  auto& p = layer->Params();
  p.Marker.OutlineWidth = -1;
  p.Marker.Color = 255;
  p.Marker.Size = -9;
  p.Marker.Style = XgisMarkerStyleCircle;
  p.Labels.Field = "Name";
  p.Labels.Font.Name = "Times New Roman";
  p.Labels.Font.Bold = true;
  p.Labels.Position = XgisLabelPositionUpRight;
  p.Labels.FontColor = 16777215;
  layer->SaveStyle();
  auto reopened = OpenFileLayer(path.toStdString(), "My Locations");
  const auto& q = reopened->Params();
  EXPECT_EQ(q.Marker.Color, 255);
  EXPECT_EQ(q.Marker.Size, -9);
  EXPECT_EQ(q.Marker.Style, XgisMarkerStyleCircle);
  EXPECT_EQ(q.Labels.Field, "Name");
  EXPECT_EQ(q.Labels.Font, p.Labels.Font);
  EXPECT_EQ(q.Labels.FontColor, 16777215);
  // A damaged style file is an error with the file's name, not a silent default.
  QFile f(QString::fromStdString(layer->StylePath()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<style><params transparency=\"lots\"/></style>");
  f.close();
  try {
    OpenFileLayer(path.toStdString(), "My Locations");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("MyLocations.shp.style"), std::string::npos) << e.what();
  }
}

TEST_F(LocationsShapefileTest, BuildRefusesRemoteAndNonShapefilePaths) {
  FileVectorLayer layer;
  layer.AddField("Name", XgisFieldTypeString, 35, 0);
  EXPECT_THROW(layer.Build("/vsimem/MyLocations.shp", Extent::Of(0, 0, 1, 1), XgisShapeTypePoint), Error);
  EXPECT_THROW(layer.Build("http://example.invalid/x.shp", Extent::Of(0, 0, 1, 1), XgisShapeTypePoint), Error);
  EXPECT_THROW(layer.Build(QDir(dir.path()).filePath("x.tab").toStdString(), Extent::Of(0, 0, 1, 1), XgisShapeTypePoint), Error);
  EXPECT_THROW((void)layer.SaveAll(), Error);  // never built: nothing to write to, no result
}

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a save left in a folder beside the set: nothing.
std::vector<std::string> Leftovers(const std::filesystem::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".nbr-save.", 0) == 0) left.push_back(entry.path().filename());
  return left;
}

const char* const kSet[] = {"shp", "shx", "dbf", "prj", "cpg"};

// The set kept in a synchronised folder through links: each stays a link, and the file it
// leads to takes the new content.
TEST_F(LocationsShapefileTest, EachFileOfTheSetThatIsALinkStaysOneAndItsTargetIsWritten) {
  auto layer = Build();
  AddLocation(*layer, {-97.5, 35.4}, "Norman");
  ASSERT_TRUE(layer->SaveAll());
  const std::filesystem::path folder = dir.path().toStdString(), synced = folder / "synced";
  std::filesystem::create_directory(synced);
  for (const char* ext : kSet) {
    const std::string name = std::string("MyLocations.") + ext;
    std::filesystem::rename(folder / name, synced / name);
    std::filesystem::create_symlink(std::filesystem::path("synced") / name, folder / name);
  }
  AddLocation(*layer, {-97.3, 37.7}, "Wichita");
  ASSERT_TRUE(layer->SaveAll());
  for (const char* ext : kSet) EXPECT_TRUE(std::filesystem::is_symlink(folder / (std::string("MyLocations.") + ext))) << ext;
  EXPECT_EQ(FeaturesByGdal(QString::fromStdString((synced / "MyLocations.shp").string())),
            (std::vector<std::string>{"0:Norman", "1:Wichita"}));
  EXPECT_TRUE(Leftovers(folder).empty());
  EXPECT_TRUE(Leftovers(synced).empty());
}

// A .shp that is a link leading nowhere is an error in words, not a new shapefile.
TEST_F(LocationsShapefileTest, ALinkThatLeadsNowhereIsAnErrorAndNoNewShapefile) {
  const std::filesystem::path folder = dir.path().toStdString();
  std::filesystem::create_symlink("synced/MyLocations.shp", folder / "MyLocations.shp");
  FileVectorLayer layer;
  layer.AddField("Name", XgisFieldTypeString, 35, 0);
  try {
    layer.Build(path.toStdString(), Extent::Of(-125, 24, -66, 50), XgisShapeTypePoint);
    ADD_FAILURE() << "built";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "MyLocations.shp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
      << "nothing made";
}

// A save that cannot put one file of the set in place leaves the old set whole, never a new
// .shp beside an old .dbf.
TEST_F(LocationsShapefileTest, ASaveThatFailsPartWayLeavesTheOldSetWhole) {
  auto layer = Build();
  AddLocation(*layer, {-97.5, 35.4}, "Norman");
  ASSERT_TRUE(layer->SaveAll());
  const std::filesystem::path folder = dir.path().toStdString();
  std::vector<std::string> before;
  for (const char* ext : kSet) before.push_back(Bytes(folder / (std::string("MyLocations.") + ext)));
  AddLocation(*layer, {-97.3, 37.7}, "Wichita");
  for (const char* held : {"dbf", "cpg"}) {
    SCOPED_TRACE(held);
    NBRTest::Unwritable file(folder / (std::string("MyLocations.") + held));
    if (!file.Held()) GTEST_SKIP() << "a file the superuser cannot change needs the immutable flag";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can keep a file of a writable folder in place";
    EXPECT_ANY_THROW((void)layer->SaveAll());  // raises: no result
    for (std::size_t i = 0; i < std::size(kSet); ++i)
      EXPECT_EQ(Bytes(folder / (std::string("MyLocations.") + kSet[i])), before[i]) << kSet[i];
    EXPECT_EQ(FeaturesByGdal(path), std::vector<std::string>{"0:Norman"});
    EXPECT_TRUE(Leftovers(folder).empty());
  }
}

// A set whose .shp, .shx and .dbf hold different numbers of records is files of different saves
// (a save stopped part way, a copy of some of them): no one shapefile, refused in words.
TEST_F(LocationsShapefileTest, ASetWhoseFilesHoldDifferentNumbersOfRecordsIsNotWhole) {
  const std::filesystem::path folder = dir.path().toStdString(), one = folder / "one";
  std::filesystem::create_directory(one);
  auto layer = Build();
  AddLocation(*layer, {-97.5, 35.4}, "Norman");
  ASSERT_TRUE(layer->SaveAll());
  for (const char* ext : kSet)
    std::filesystem::copy_file(folder / (std::string("MyLocations.") + ext), one / (std::string("MyLocations.") + ext));
  AddLocation(*layer, {-97.3, 37.7}, "Wichita");
  ASSERT_TRUE(layer->SaveAll());
  std::map<std::string, std::string> two;
  for (const char* ext : kSet) two[ext] = Bytes(folder / (std::string("MyLocations.") + ext));

  const struct {
    std::vector<std::string> fromTheOneRecordSave;
    const char* told;  // "" : reads whole
  } rows[] = {
      {{}, ""},
      {{"dbf"}, "its .shp, .shx and .dbf hold 2, 2 and 1 records"},
      {{"shp", "shx"}, "its .shp, .shx and .dbf hold 1, 1 and 2 records"},
      {{"shx"}, "its .shp, .shx and .dbf hold 2, 1 and 2 records"},
      {{"shp"}, "its .shp, .shx and .dbf hold 1, 2 and 2 records"},
      {{"cpg", "prj"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.fromTheOneRecordSave));
    for (const char* ext : kSet) {
      const std::string name = std::string("MyLocations.") + ext;
      const bool older = std::find(row.fromTheOneRecordSave.begin(), row.fromTheOneRecordSave.end(), ext) !=
                         row.fromTheOneRecordSave.end();
      std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << (older ? Bytes(one / name) : two[ext]);
    }
    if (!*row.told) {
      EXPECT_EQ(std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(path.toStdString(), "My Locations"))->ShapeCount(), 2);
      continue;
    }
    try {
      OpenFileLayer(path.toStdString(), "My Locations");
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), BadFormat);
      EXPECT_NE(std::string(e.what()).find("MyLocations.shp\" is not whole: " + std::string(row.told)), std::string::npos)
          << e.what();
    }
  }
}

// Every name in a folder with the file under it and its bytes; folders left out.
std::map<std::string, std::pair<ino_t, std::string>> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::pair<ino_t, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    files[entry.path().filename().string()] = {st.st_ino, Bytes(entry.path())};
  }
  return files;
}

// A save of the set stopped at any of its steps, as a kill stops it (the saving process ends
// there): opened as any GIS file is (a custom layer), the set is read as it is and nothing in
// its folder is renamed, removed or written; the set's own read finishes or undoes the save
// first and finds the old set or the new one, whole, and the next save after it is made.
TEST_F(LocationsShapefileTest, ASaveStoppedAtAnyStepIsReadAsTheOldSetOrTheNew) {
  const std::filesystem::path folder = dir.path().toStdString(), old = folder / "old";
  std::filesystem::create_directory(old);
  auto layer = Build();
  AddLocation(*layer, {-97.5, 35.4}, "Norman");
  AddLocation(*layer, {-97.3, 37.7}, "Wichita");
  ASSERT_TRUE(layer->SaveAll());
  for (const char* ext : kSet)
    std::filesystem::copy_file(folder / (std::string("MyLocations.") + ext), old / (std::string("MyLocations.") + ext));
  const std::vector<std::string> before{"0:Norman", "1:Wichita"}, after{"0:Wichita"};

  std::string steps;
  bool completed = false;
  for (int stop = 1; stop < 200 && !completed; ++stop) {
    SCOPED_TRACE("stopped at step " + std::to_string(stop));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path() != old) std::filesystem::remove_all(entry.path());
    for (const char* ext : kSet)
      std::filesystem::copy_file(old / (std::string("MyLocations.") + ext), folder / (std::string("MyLocations.") + ext));
    auto read = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(path.toStdString(), "My Locations"));
    read->Delete(read->Shapes().front()->Uid());
    const std::filesystem::path stepFile = folder / "step";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int reached = 0;
      Platform::SetSaveStepHook([&](Platform::SaveStep step, const std::filesystem::path&) {
        if (++reached < stop) return;
        std::ofstream(stepFile) << Platform::NameOf(step);
        std::_Exit(0);
      });
      try {
        if (!read->SaveAll()) std::_Exit(2);
      } catch (...) {
        std::_Exit(2);
      }
      std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the save failed";
    completed = WEXITSTATUS(status) == 1;
    const std::string step = completed ? "none" : Bytes(stepFile);
    std::filesystem::remove(stepFile);

    const auto left = FilesIn(folder);
    try {
      OpenFileLayer(path.toStdString(), "a custom layer");
    } catch (const Error&) {
      // Files of different saves are refused as they are.
    }
    EXPECT_EQ(FilesIn(folder), left) << step << ": opening a GIS file wrote in its folder";

    Platform::FinishInterruptedSave({folder / "MyLocations.shp", folder / "MyLocations.shx", folder / "MyLocations.dbf",
                                     folder / "MyLocations.prj", folder / "MyLocations.cpg"});
    auto again = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(path.toStdString(), "My Locations"));
    std::vector<std::string> names;
    for (const auto& shape : again->Shapes()) names.push_back(std::to_string(names.size()) + ":" + shape->GetField("Name"));
    EXPECT_TRUE(names == before || names == after) << step << ": " << ::testing::PrintToString(names);
    EXPECT_TRUE(!completed || names == after);
    EXPECT_EQ(FeaturesByGdal(path), names) << step;
    steps += step + (names == after ? " -> new; " : " -> old; ");
    AddLocation(*again, {-95.9, 41.3}, "Omaha");
    ASSERT_TRUE(again->SaveAll());
    std::vector<std::string> saved = names;
    saved.push_back(std::to_string(saved.size()) + ":Omaha");
    EXPECT_EQ(FeaturesByGdal(path), saved) << step;
  }
  EXPECT_TRUE(completed) << steps;
  std::cout << steps << "\n";
}

}  // namespace
