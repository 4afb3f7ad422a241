// GDAL stays out of a program until a file that needs it is opened. This program links
// MapKit but not GDAL, so whatever maps GDAL into it is MapKit's doing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// What this process has mapped says nothing once another test has opened a GIS file: the
// checks of what loads GDAL run in a fresh process of this program, started for them alone.
// What they find wrong comes back as the process's output.
void InAFreshProcess(const std::function<std::string()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child is this program started again
  EXPECT_EXIT(
      {
        const std::string failures = check();
        std::fputs(failures.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Collects the failed checks of a fresh process.
struct Findings {
  std::string failures;
  void Expect(bool holds, const std::string& what) {
    if (!holds) failures += what + "\n";
  }
};

TEST(GisModuleTest, AModuleMissingFromItsFolderIsAClearError) {
  InAFreshProcess([] {
    Findings found;
    QTemporaryDir empty;
    const std::string path = empty.path().toStdString() + "/libMapKitGdal.so";
    try {
      OpenGisModule(path);
      found.Expect(false, "opened");
    } catch (const Error& e) {
      found.Expect(e.Number() == NotFound, "error " + std::to_string(e.Number()));
      found.Expect(std::string(e.what()).find("The GIS file reader \"" + path + "\" cannot be loaded: ") != std::string::npos &&
                       std::string(e.what()).find("No such file or directory") != std::string::npos,
                   e.what());
    }
    found.Expect(!NBRTest::IsMapped("libgdal"), "GDAL loaded by a failed opening");
    return found.failures;
  });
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
  InAFreshProcess([] {
    Findings found;
    found.Expect(!NBRTest::IsMapped("libgdal"), "GDAL loaded at start");
    found.Expect(!NBRTest::IsMapped("libproj"), "PROJ loaded at start");
    found.Expect(!NBRTest::IsMapped("libMapKitGdal"), "the module loaded at start");

    // Buffers and overlays are GEOS's work, not GDAL's.
    const Shape square = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    found.Expect(static_cast<bool>(Topology::MakeBuffer(square, 0.5, 9)), "no buffer");
    found.Expect(static_cast<bool>(Topology::CombineShapes(square, Polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), XgisCombineUnion)),
                 "no union");
    ReleaseProjectionCaches();  // nothing to give back, and nothing loaded for it
    found.Expect(!NBRTest::IsMapped("libgdal"), "GDAL loaded by the geometry operations");
    found.Expect(!NBRTest::IsMapped("libMapKitGdal"), "the module loaded by the geometry operations");

    // A plain shapefile (as the map styles' outlines are) needs no GDAL either.
    const auto plain = std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(kData + "/files/plains.shp", "Plains"));
    found.Expect(plain && plain->ShapeCount() > 0, "the plain shapefile read empty");
    found.Expect(!NBRTest::IsMapped("libgdal"), "GDAL loaded for a plain shapefile");

    // A MapInfo file only GDAL reads.
    const auto layer = std::dynamic_pointer_cast<VectorLayer>(OpenFileLayer(kData + "/files/plains.mif", "Plains"));
    found.Expect(layer && layer->ShapeCount() > 0, "the MapInfo file read empty");
    found.Expect(NBRTest::IsMapped("libMapKitGdal.so"), "the module not loaded for a MapInfo file");
    found.Expect(NBRTest::IsMapped("libgdal"), "GDAL not loaded for a MapInfo file");
    found.Expect(&Gis() == &OpenGisModule(GisModulePath()), "the module opened twice");  // the same reader after
    return found.failures;
  });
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
