// GDAL stays out of a program until a file that needs it is opened. This program links
// MapKit but not GDAL, so whatever maps GDAL into it is MapKit's doing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "MappedLibraries.h"
#include "Error.h"
#include "FileLayers.h"
#include "GisFiles.h"
#include "Topology.h"
#include "VectorLayer.h"

using namespace MapKit;

namespace {

Shape Polygon(std::initializer_list<Point> points) {
  Shape s(XgisShapeTypePolygon);
  s.AddPart();
  for (const auto& p : points) s.AddPoint(p);
  return s;
}

const std::string kData = NBR_TEST_DATA;

// First in this file: nothing here may load the module before the test that looks for it.
TEST(GisModuleTest, AModuleMissingFromItsFolderIsAClearError) {
  QTemporaryDir empty;
  const std::string path = empty.path().toStdString() + "/libMapKitGdal.so";
  try {
    OpenGisModule(path);
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), NotFound);
    EXPECT_NE(std::string(e.what()).find("The GIS file reader \"" + path + "\" cannot be loaded"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(NBRTest::IsMapped("libgdal"));
}

TEST(GisModuleTest, ALibraryThatIsNotTheModuleIsAClearError) {
  // libMapKit.so itself: a library, but no entry point of the module.
  std::string mapKit = GisModulePath();
  mapKit.replace(mapKit.rfind("libMapKitGdal.so"), std::string::npos, "libMapKit.so");
  try {
    OpenGisModule(mapKit);
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), NotFound);
    EXPECT_NE(std::string(e.what()).find("does not answer MapKitGisFiles"), std::string::npos) << e.what();
  }
}

TEST(GisModuleTest, GdalIsLoadedOnlyWhenAFileThatNeedsItIsOpened) {
  ASSERT_FALSE(NBRTest::IsMapped("libgdal")) << "loaded at start";
  ASSERT_FALSE(NBRTest::IsMapped("libproj"));
  ASSERT_FALSE(NBRTest::IsMapped("libMapKitGdal"));

  // Buffers and overlays are GEOS's work, not GDAL's.
  const Shape square = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ASSERT_TRUE(Topology::MakeBuffer(square, 0.5, 9));
  ASSERT_TRUE(Topology::CombineShapes(square, Polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), XgisCombineUnion));
  ReleaseProjectionCaches();  // nothing to give back, and nothing loaded for it
  EXPECT_FALSE(NBRTest::IsMapped("libgdal")) << "loaded by the geometry operations";
  EXPECT_FALSE(NBRTest::IsMapped("libMapKitGdal"));

  // A plain shapefile (as the map styles' outlines are) needs no GDAL either.
  const auto plain = std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(kData + "/files/plains.shp", "Plains"));
  ASSERT_TRUE(plain);
  EXPECT_GT(plain->ShapeCount(), 0);
  EXPECT_FALSE(NBRTest::IsMapped("libgdal")) << "loaded for a plain shapefile";

  // A MapInfo file only GDAL reads.
  const auto layer = std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(kData + "/files/plains.mif", "Plains"));
  ASSERT_TRUE(layer);
  EXPECT_GT(layer->ShapeCount(), 0);
  EXPECT_TRUE(NBRTest::IsMapped("libMapKitGdal.so"));
  EXPECT_TRUE(NBRTest::IsMapped("libgdal"));
  EXPECT_EQ(&Gis(), &OpenGisModule(GisModulePath()));  // opened once, the same reader after
}

// GEOS finds the crossing edges of a bow tie; none of its notices reaches the console.
TEST(GisModuleTest, GeometryOperationsWriteNothingToTheConsole) {
  std::FILE* captured = std::tmpfile();
  ASSERT_TRUE(captured);
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(::fileno(captured), 2);
  const auto grown = Topology::MakeBuffer(Polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), 0.1, 9);
  const auto both = Topology::CombineShapes(Polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), Polygon({{1, 0}, {3, 0}, {3, 2}}),
                                            XgisCombineUnion);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->DistanceTo({0.5, 1}), 0);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->DistanceTo({2.5, 0.5}), 0);
  EXPECT_EQ(std::ftell(captured), 0);
  std::fclose(captured);
}

}  // namespace
