// GIS file layers: each format read and drawn, and what is refused.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "Color.h"
#include "Error.h"
#include "FileLayers.h"
#include "FileVectorLayer.h"
#include "GisFiles.h"
#include "RasterLayer.h"
#include "TestSupport.h"
#include "Viewer.h"

using namespace MapKit;
using MapKitTest::DataPath;
using MapKitTest::PixelNear;

namespace {

// Longitude first, then latitude. Kansas lies inside the sample states and Iowa outside them, yet
// both fall within the extent the format test shows. Kansas is also the more western and more
// southern of the two, which the projection test relies on for its corners.
const Point kKansas{-98.5, 38.5}, kIowa{-94.2, 42.5};

struct FormatCase {
  std::string file;
  bool raster;
  bool attributes;  // DXF and DGN keep geometry only
  QColor outside = QColor(255, 255, 255);  // BMP and JPEG have no "no data": their 0 is black
};

class FileFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Opens each sample by its path alone, checks name and extent, then draws it and probes two
// pixels: one that the data must cover and one that it must leave as the case's outside colour.
TEST_P(FileFormatTest, OpensAndDraws) {
  const auto& c = GetParam();
  auto layer = OpenFileLayer(DataPath("files/" + c.file), "Custom");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->Name(), "Custom");
  Extent e = layer->Extent();
  // The rasters start at 103 degrees west, while the outlines reach on to about 104.05; a
  // tolerance of 0.1 keeps the two apart. The top edge is 43 for both.
  EXPECT_NEAR(e.XMin, c.raster ? -103 : -104.05, 0.1);
  EXPECT_NEAR(e.YMax, c.raster ? 43 : 43.0, 0.1);
  Viewer viewer;
  viewer.resize(300, 300);
  viewer.Add(layer);
  viewer.SetVisibleExtent(Extent::Of(-103, 33, -94, 43));
  if (c.raster) {
    ASSERT_TRUE(dynamic_cast<RasterLayer*>(layer.get()));
  } else {
    // The cast proves which kind of layer the path led to, and gives access to the shapes, which
    // the base layer pointer is not used for here.
    auto* vector = dynamic_cast<FileVectorLayer*>(layer.get());
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->ShapeCount(), 3);
    if (c.attributes) {
      std::vector<std::string> names;
      // The names are compared as a sequence, so the order of the shapes matters as well as their
      // values.
      for (const auto& s : vector->Shapes()) names.push_back(s->GetField("postal"));
      EXPECT_EQ(names, (std::vector<std::string>{"KS", "NE", "OK"}));
    }
    // Set after the layer was added but before RenderImage, so the picture must pick up the change
    // through the shared layer. Rasters get no colour here and are expected to show their own grey
    // of 200.
    layer->Params().Area.Color = Rgb(255, 0, 0);
  }
  QImage img = viewer.RenderImage();
  MapKitTest::SaveShot(img, "file_layer_" + c.file);
  QColor inside = c.raster ? QColor(200, 200, 200) : QColor(255, 0, 0);
  // JPEG compression shifts colours, so its pixels get a wider tolerance: 25 inside and 40
  // outside, against 8 for the other formats. MapToScreen finds the pixels, so the test needs no
  // knowledge of how the extent is fitted to the square window.
  EXPECT_TRUE(PixelNear(img, viewer.MapToScreen(kKansas), inside, c.file.ends_with(".jpg") ? 25 : 8));
  EXPECT_TRUE(PixelNear(img, viewer.MapToScreen(kIowa), c.outside, c.file.ends_with(".jpg") ? 40 : 8));
}

INSTANTIATE_TEST_SUITE_P(Formats, FileFormatTest,
                         ::testing::Values(FormatCase{"plains.shp", false, true}, FormatCase{"plains.mif", false, true},
                                           FormatCase{"plains.tab", false, true}, FormatCase{"plains.dxf", false, false},
                                           FormatCase{"plains.dgn", false, false}, FormatCase{"plains.bil", true, false},
                                           FormatCase{"plainsbmp.bmp", true, false, Qt::black},
                                           FormatCase{"plainsjpg.jpg", true, false, Qt::black},
                                           FormatCase{"plains.tif", true, false}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique. Plains.shp becomes plains_shp, so the
                           // suffix still tells the cases apart.
                           std::string n = info.param.file;
                           for (auto& ch : n) if (ch == '.') ch = '_';
                           return n;
                         });

TEST(FileLayerTest, RasterWithoutGeoreferencingIsRefusedWithAReason) {
  try {
    OpenFileLayer(DataPath("files/nogeoref.bmp"), "Picture");
    // Reached only when opening did not throw. FAIL records the failure and returns from the test.
    FAIL() << "opened a raster that has no place on the map";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), BadFormat);
    EXPECT_NE(std::string(e.what()).find("no georeferencing"), std::string::npos) << e.what();
  }
}

struct RefusedCase {
  std::string path;
  int number;
};

class RefusedPathTest : public ::testing::TestWithParam<RefusedCase> {};

// Each path must be turned down with its own error number, so a caller can tell a forbidden place
// from a missing file or an unknown format.
TEST_P(RefusedPathTest, OnlyLocalFilesOfKnownFormats) {
  try {
    OpenFileLayer(GetParam().path, "L");
    FAIL() << GetParam().path;
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), GetParam().number) << e.what();
  }
}

// Network addresses and GDAL's virtual file prefixes are refused as such, in capitals too. A known
// extension on a missing file gives NotFound, an empty path or an unlisted extension gives
// InvalidArgument. A folder counts as not found, although its name has no supported extension
// either.
INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPathTest,
    ::testing::Values(RefusedCase{"http://example.invalid/states.shp", Refused},
                      RefusedCase{"ftp://example.invalid/states.shp", Refused},
                      RefusedCase{"/vsicurl/http://example.invalid/states.shp", Refused},
                      RefusedCase{"/VSIZIP/tmp/x.zip/states.shp", Refused},
                      RefusedCase{"/vsimem/states.shp", Refused},
                      RefusedCase{"/nonexistent/folder/states.shp", NotFound},
                      RefusedCase{"", InvalidArgument},
                      RefusedCase{std::string(NBR_TEST_DATA) + "/states.geojson", InvalidArgument},
                      RefusedCase{std::string(NBR_TEST_DATA) + "/files", NotFound}));

TEST(FileLayerTest, ExtensionTableIgnoresCase) {
  for (const char* p : {"a.shp", "a.SHP", "a.Tif", "a.tiff", "a.jpeg", "a.E00", "a.rt2", "a.RTC2", "a.bil", "a.dgn"})
    EXPECT_TRUE(IsSupportedFileLayer(p)) << p;
  // Only the last extension of the last path component counts: a.shp.bak is a .bak, and in
  // dir.shp/file the dot belongs to the folder. The names are judged as text, with no file behind
  // them.
  for (const char* p : {"a.kml", "a", "dir.shp/file", "a.geojson", "a.shp.bak"}) EXPECT_FALSE(IsSupportedFileLayer(p)) << p;
}

TEST(FileLayerTest, QueryIsAnAttributeFilterNeverAStatement) {
  // The condition keeps two of the file's three states, KS and OK, and the layer hands the text
  // back unchanged.
  auto layer = std::dynamic_pointer_cast<FileVectorLayer>(
      OpenFileLayer(DataPath("files/plains.shp"), "Plains", "postal = 'KS' OR postal = 'OK'"));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->ShapeCount(), 2);
  EXPECT_EQ(layer->Query(), "postal = 'KS' OR postal = 'OK'");
  // Statements are no conditions: refused, and the file stays as it was.
  for (const char* bad : {"1=1; DROP TABLE plains", "postal = 'KS' UNION SELECT * FROM plains", "DELETE FROM plains"}) {
    EXPECT_THROW(OpenFileLayer(DataPath("files/plains.shp"), "Plains", bad), Error) << bad;
  }
  // Opened again without a condition, the file must still give all three states, which shows that
  // the refused statements deleted nothing.
  auto again = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(DataPath("files/plains.shp"), "Plains"));
  EXPECT_EQ(again->ShapeCount(), 3);
}

TEST(FileLayerTest, DamagedFilesGiveAClearError) {
  QTemporaryDir dir;
  // Works on copies in a temporary folder, so the shared samples stay whole. Returns the path of
  // the copy.
  auto copy = [&](const QString& name) {
    QString to = QDir(dir.path()).filePath(name);
    QFile::copy(QString::fromStdString(DataPath("files/" + name.toStdString())), to);
    return to;
  };
  // A shapefile cut short: its index still lists all three states.
  QString shp = copy("plains.shp");
  // A shapefile's parts are found by their common base name, so the index and the table must sit
  // beside the .shp. They keep their full length; only the .shp is cut.
  copy("plains.shx");
  copy("plains.dbf");
  QFile::resize(shp, 300);
  // A TIFF cut short, and a "JPEG" that is text.
  QString tif = copy("plains.tif");
  QFile::resize(tif, 400);
  QString jpg = QDir(dir.path()).filePath("fake.jpg");
  QFile f(jpg);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  // Closing writes out the buffered text, so the reader sees the bytes and not an empty file.
  f.close();
  for (const auto& path : {shp, tif, jpg}) {
    try {
      OpenFileLayer(path.toStdString(), "L");
      // ADD_FAILURE does not leave the test, so the remaining damaged files are still tried. The
      // message must also contain the file's name, which tells a user with several layers which
      // one is broken.
      ADD_FAILURE() << path.toStdString() << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), BadFormat) << e.what();
      EXPECT_NE(std::string(e.what()).find(QFileInfo(path).fileName().toStdString()), std::string::npos) << e.what();
    }
  }
}

// A point shapefile in web Mercator metres, one point per place.
void WriteMercatorPoints(const std::string& path, const std::vector<Point>& places) {
  // GetDriverByName finds only registered drivers, so this has to come first.
  RegisterOGRShape();
  auto* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  ASSERT_TRUE(driver);
  // The owning pointer closes the dataset when this function returns, which finishes the files on
  // disk. Until then they should not be opened for reading. The zeros are raster sizes, which a
  // vector file does not use.
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  ASSERT_TRUE(ds);
  OGRSpatialReference mercator;
  ASSERT_EQ(mercator.importFromEPSG(3857), OGRERR_NONE);
  auto* layer = ds->CreateLayer("places", &mercator, wkbPoint, nullptr);
  ASSERT_TRUE(layer);
  // Spherical Mercator worked out by hand, so the expected degrees do not depend on the projection
  // library being tested. A longitude of -98.5 becomes about -10,964,970 metres, and latitude 0
  // gives log(tan(pi/4)), which is 0.
  constexpr double kRadius = 6378137, kRad = M_PI / 180;
  for (const Point& p : places) {
    OGRFeature feature(layer->GetLayerDefn());
    OGRPoint metres(kRadius * p.X * kRad, kRadius * std::log(std::tan(M_PI / 4 + p.Y * kRad / 2)));
    // SetGeometry stores a clone, so the point on the stack may go at the end of the round.
    feature.SetGeometry(&metres);
    ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
  }
}

// The projection database is given back between openings; each opening reads the file's
// coordinates into degrees the same.
TEST(FileLayerTest, ProjectedFilesReadAlikeAfterTheProjectionCachesAreGivenBack) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("mercator.shp").toStdString();
  WriteMercatorPoints(path, {kKansas, kIowa});
  // The first opening comes before this test's first release; the second and third each follow one
  // and must give the same result.
  for (int opening = 0; opening < 3; ++opening) {
    auto layer = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(path, "Mercator"));
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->ShapeCount(), 2);
    const Extent e = layer->Extent();
    // With only two points, the extent's lower corner is Kansas and its upper corner is Iowa. A
    // millionth of a degree is about 0.1 metre on the ground, so leftover metres or a slightly
    // different projection would show.
    EXPECT_NEAR(e.XMin, kKansas.X, 1e-6) << opening;
    EXPECT_NEAR(e.XMax, kIowa.X, 1e-6) << opening;
    EXPECT_NEAR(e.YMin, kKansas.Y, 1e-6) << opening;
    EXPECT_NEAR(e.YMax, kIowa.Y, 1e-6) << opening;
    // Drops the layer first, so the caches are given back while this test holds no layer open.
    layer.reset();
    ReleaseProjectionCaches();
  }
}

TEST(FileLayerTest, ReadOnlyFormatsCannotBeSaved) {
  auto layer = std::dynamic_pointer_cast<FileVectorLayer>(OpenFileLayer(DataPath("files/plains.mif"), "Plains"));
  ASSERT_TRUE(layer);
  // The file opens for reading, but the layer reports that it cannot be written, and saving must
  // raise an error as well, for callers that never ask.
  EXPECT_FALSE(layer->Writable());
  EXPECT_THROW((void)layer->SaveAll(), Error);  // raises: no result
}

}  // namespace

namespace {

// 4 KB whose 29 blocks each insert the one before twice: 2^29 lines once expanded. Refused
// from its references alone, before the reader expands anything.
TEST(FileLayerLimitTest, ADrawingWhoseBlocksInsertEachOtherIsRefusedBeforeItExpands) {
  try {
    OpenFileLayer(DataPath("files/nestedblocks.dxf"), "Bomb");
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), TooLarge) << e.what();
    // No limits are passed in, so the message quotes the defaults. 2^29 is 536,870,912 lines, more
    // than 500 times the million features allowed.
    EXPECT_NE(std::string(e.what()).find("nestedblocks.dxf\" expands its blocks to more than that; a layer may hold at "
                                         "most 1000000 features and 10000000 vertices."),
              std::string::npos)
        << e.what();
  }
}

// Every copy counts: a block of six lines (an insert of three columns and two rows) placed
// twice, and a circle, are 13 features and 24 + the circle's vertices.
TEST(FileLayerLimitTest, EachLayerHoldsAtMostItsLimitsWithBlocksCountedAsInserted) {
  // Opened with the default limits to measure it. It ends up as 3 shapes, one for each placement
  // of the block and one for the circle, though the limit counts 2 x 6 + 1 = 13 features.
  const auto circle = FileVectorLayer::Open(DataPath("files/blockgrid.dxf"), "DXF");
  ASSERT_EQ(circle->ShapeCount(), 3);
  std::size_t vertices = 0;
  // Counts the vertices from the result instead of fixing a number, since how finely the circle is
  // divided is up to the reader.
  for (const auto& shape : circle->Shapes()) vertices += static_cast<std::size_t>(shape->PointCount());
  // The first case meets both limits exactly and must open, so the limits are inclusive. The next
  // two lower one limit by a single unit each, to show that features and vertices are checked
  // separately. A limit of 2 features is already broken before inserts are expanded, and has its
  // own message.
  const struct {
    const char* file;
    const char* driver;
    LayerLimits limits;
    const char* refusal;  // nullptr: opens
  } cases[] = {
      {"blockgrid.dxf", "DXF", {13, vertices}, nullptr},
      {"blockgrid.dxf", "DXF", {12, vertices}, "blockgrid.dxf\" expands its blocks to more than that"},
      {"blockgrid.dxf", "DXF", {13, vertices - 1}, "blockgrid.dxf\" expands its blocks to more than that"},
      {"blockgrid.dxf", "DXF", {2, 1000}, "holds more than that even before its blocks are inserted"},
      {"plains.shp", "ESRI Shapefile", {3, 1000}, nullptr},
      {"plains.shp", "ESRI Shapefile", {2, 1000}, "plains.shp\" holds 3 features; a layer may hold at most 2"},
      {"plains.mif", "MapInfo File", {2, 1000}, "plains.mif\" holds "},
      {"plains.shp", "ESRI Shapefile", {3, 10}, "plains.shp\" holds more than 10 vertices"},
  };
  for (const auto& c : cases) {
    const std::string path = DataPath(std::string("files/") + c.file);
    if (!c.refusal) {
      EXPECT_GT(FileVectorLayer::Open(path, c.driver, "", c.limits)->ShapeCount(), 0) << c.file;
      // A case that should open ends here; the rest of the loop expects a refusal.
      continue;
    }
    try {
      FileVectorLayer::Open(path, c.driver, "", c.limits);
      ADD_FAILURE() << c.file << " opened over " << c.limits.MaxFeatures << "/" << c.limits.MaxVertices;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), TooLarge) << e.what();
      // Matches part of the message, so a case can leave out what it does not fix, such as the
      // count reported for the .mif file.
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

}  // namespace
