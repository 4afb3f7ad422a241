// A layer whose file or side file (.dbf, .shx, .prj, .cpg, MapInfo's .dat/.id/.map, a world
// file) is a pipe, socket or device is refused before anything is opened: reading a pipe would
// wait for ever.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "Error.h"
#include "FileLayers.h"
#include "HeldPipe.h"
#include "TestSupport.h"
#include "VectorLayer.h"

using namespace MapKit;

namespace {

struct PipeCase {
  const char* name;
  const char* layer;  // the file opened, in the test data
  std::vector<std::string> copied;  // its files, copied beside it
  const char* pipe;   // the one made a pipe instead
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kShapefile{"plains.shp", "plains.shx", "plains.dbf", "plains.prj", "plains.cpg"};
const std::vector<std::string> kMapInfo{"plains.tab", "plains.dat", "plains.id", "plains.map"};

class PipeSideFileTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeSideFileTest, IsRefusedWithoutOpeningIt) {
  const auto& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& file : c.copied) {
    if (file == c.pipe) continue;
    ASSERT_TRUE(QFile::copy(QString::fromStdString(MapKitTest::DataPath("files/" + file)), QDir(dir.path()).filePath(QString::fromStdString(file))));
  }
  const std::string pipe = QDir(dir.path()).filePath(c.pipe).toStdString();
  NBRTest::HeldPipe held(pipe);
  const std::string path = QDir(dir.path()).filePath(c.layer).toStdString();
  try {
    OpenFileLayer(path, "Custom");
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    const std::string said = e.what();
    if (pipe == path) {
      EXPECT_EQ(e.Number(), NotFound);
      EXPECT_EQ(said, "\"" + path + "\" is not a regular file (a pipe, socket or device); only files open as layers.");
    } else {
      EXPECT_EQ(e.Number(), Refused);
      EXPECT_EQ(said, "\"" + pipe + "\" beside \"" + path + "\" is not a regular file (a pipe, socket or device), so the layer is not opened.");
    }
  }
  EXPECT_EQ(held.Released(), 0) << "the pipe was opened";
}

INSTANTIATE_TEST_SUITE_P(
    Files, PipeSideFileTest,
    ::testing::Values(PipeCase{"ShapefileDbf", "plains.shp", kShapefile, "plains.dbf"},
                      PipeCase{"ShapefileShx", "plains.shp", kShapefile, "plains.shx"},
                      PipeCase{"ShapefilePrj", "plains.shp", kShapefile, "plains.prj"},
                      PipeCase{"ShapefileCpg", "plains.shp", kShapefile, "plains.cpg"},
                      PipeCase{"ShapefileUpperCaseDbf", "plains.shp", {"plains.shp", "plains.shx", "plains.prj"}, "plains.DBF"},
                      PipeCase{"ShapefileItself", "plains.shp", {"plains.shx", "plains.dbf"}, "plains.shp"},
                      PipeCase{"MapInfoDat", "plains.tab", kMapInfo, "plains.dat"},
                      PipeCase{"MapInfoId", "plains.tab", kMapInfo, "plains.id"},
                      PipeCase{"MapInfoMap", "plains.tab", kMapInfo, "plains.map"},
                      PipeCase{"MapInfoMid", "plains.mif", {"plains.mif"}, "plains.mid"},
                      PipeCase{"WorldFile", "plainsbmp.bmp", {"plainsbmp.bmp"}, "plainsbmp.wld"}),
    [](const auto& info) { return std::string(info.param.name); });

// A symbolic link to a regular side file is a regular side file; a folder that shares the
// layer's name is no side file.
TEST(PipeSideFileTest, LinksToFilesAndFoldersBesideStillOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& file : kShapefile)
    ASSERT_TRUE(QFile::copy(QString::fromStdString(MapKitTest::DataPath("files/" + file)), QDir(dir.path()).filePath(QString::fromStdString(file))));
  ASSERT_TRUE(QFile::rename(QDir(dir.path()).filePath("plains.dbf"), QDir(dir.path()).filePath("attributes")));
  ASSERT_TRUE(QFile::link(QDir(dir.path()).filePath("attributes"), QDir(dir.path()).filePath("plains.dbf")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("plains.old"));
  const auto layer = std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(QDir(dir.path()).filePath("plains.shp").toStdString(), "Custom"));
  ASSERT_TRUE(layer);
  ASSERT_EQ(layer->ShapeCount(), 3);
  EXPECT_EQ(layer->Shapes().front()->GetField("postal"), "KS");
}

}  // namespace
