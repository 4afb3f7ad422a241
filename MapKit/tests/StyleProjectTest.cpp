// Map styles: our XML list of file layers, loaded into the viewer beneath the overlays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Color.h"
#include "Error.h"
#include "FileVectorLayer.h"
#include "StyleProject.h"
#include "SymbolList.h"
#include "TestSupport.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace MapKit;
using MapKitTest::PixelNear;

namespace {

std::string Shipped(const std::string& name) { return std::string(MAPKIT_DEMO_DATA) + "/" + name; }

// One style file with a map point and the colour its rendered picture must have there. Several
// cases may name the same file to probe different places, and each case opens and draws the file
// again.
struct ShippedCase {
  std::string file;
  Point probe;
  QColor expected;
};

class ShippedStyleTest : public ::testing::TestWithParam<ShippedCase> {};

TEST_P(ShippedStyleTest, RendersToAPicture) {
  const auto& c = GetParam();
  Viewer viewer;
  viewer.resize(1000, 600);
  viewer.Open(Shipped(c.file));
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list when the style loads cleanly.
  EXPECT_TRUE(viewer.ProjectErrors().empty()) << viewer.ProjectErrors().front();
  ASSERT_GT(viewer.Count(), 0);
  // 1000 pixels over 59 degrees gives about 16.9 pixels per degree and 600 over 26 gives about 23.
  // The smaller value decides, so the whole extent fits and each probe point falls inside the
  // picture.
  viewer.SetVisibleExtent(Extent::Of(-125, 24, -66, 50));
  // An overlay over the style, as the map window adds them.
  auto overlay = std::make_shared<VectorLayer>();
  overlay->SetName("_Outlook1");
  viewer.Add(overlay);
  QImage img = viewer.RenderImage();
  std::string name = c.file.substr(0, c.file.find('.'));
  // The name is cut at the first dot, so the four relief cases write the same picture file and the
  // last one run stays.
  MapKitTest::SaveShot(img, "style_" + name);
  // Each channel may differ by 10 at most, and a probe that fell outside the picture would fail as
  // well. The overlay added last holds no shapes, so the style's colours must show through it.
  EXPECT_TRUE(PixelNear(img, viewer.MapToScreen(c.probe), c.expected, 10)) << c.file;
}

// Cases are named by index because Google Test wants unique names made of letters, digits and
// underscores, while the file names repeat and contain spaces and dots.
INSTANTIATE_TEST_SUITE_P(
    Styles, ShippedStyleTest,
    ::testing::Values(ShippedCase{"Color Relief.ttkgp", {-101.5, 41.2}, QColor(193, 214, 160)},  // Nebraska: Midwest
                      ShippedCase{"Color Relief.ttkgp", {-110, 39}, QColor(222, 205, 160)},      // Utah: West
                      ShippedCase{"Color Relief.ttkgp", {-90, 26}, QColor(170, 200, 230)},       // the Gulf
                      ShippedCase{"Color Relief.ttkgp", {-87.5, 47.6}, QColor(150, 190, 230)},   // Lake Superior
                      ShippedCase{"Outline.ttkgp", {-101.5, 41.2}, QColor(0, 0, 0)},
                      ShippedCase{"catalog.ttkgp", {-108.5, 39.5}, QColor(255, 255, 255)}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(StyleProjectTest, SavedAndLoadedAlike) {
  QTemporaryDir dir;
  StyleProject project;
  project.Name = "Test";
  project.Background = Rgb(1, 2, 3);
  StyleLayer layer;
  layer.Name = "States";
  layer.Path = "shapes/states.shp";
  layer.Query = "region = 'West'";
  layer.Active = false;
  layer.Params.Area.Color = Rgb(10, 20, 30);
  layer.Params.Area.Pattern = XbsFDiagonal;
  // Quotes, angle brackets and the ampersand must be escaped in XML. The bare carriage return
  // needs a character reference, since an XML parser turns a literal one into a line feed and the
  // text would come back changed.
  layer.Params.Labels.Value = "a \"quoted\" <text> & more\rsecond line";
  layer.Params.Labels.Font = {"Comic Sans", 9, true, true, false};
  layer.Params.MinZoom = 12.5;
  layer.Params.MaxZoom = 400;
  layer.Params.Transparency = 75;
  layer.Params.Pixel.TransparentZones = {"$FFFFFF,$EEEEEE", "$000000,$0A0A0A"};
  layer.Params.Marker.Symbol = SymbolList::Shared().Prepare("gps.cgm");
  layer.Params.Marker.SymbolRotate = 1.25;
  project.Layers.push_back(layer);
  std::string path = QDir(dir.path()).filePath("Test.ttkgp").toStdString();
  project.Save(path);
  auto loaded = StyleProject::Load(path);
  EXPECT_EQ(loaded.Name, "Test");
  EXPECT_EQ(loaded.Background, Rgb(1, 2, 3));
  // Stops the test here on a wrong count, because the next line indexes the first layer.
  ASSERT_EQ(loaded.Layers.size(), 1u);
  const auto& l = loaded.Layers[0];
  EXPECT_EQ(l.Path, "shapes/states.shp");
  EXPECT_EQ(l.Query, "region = 'West'");
  EXPECT_FALSE(l.Active);
  EXPECT_EQ(l.Params.Area.Color, Rgb(10, 20, 30));
  EXPECT_EQ(l.Params.Area.Pattern, XbsFDiagonal);
  EXPECT_EQ(l.Params.Labels.Value, layer.Params.Labels.Value);
  EXPECT_EQ(l.Params.Labels.Font, layer.Params.Labels.Font);
  EXPECT_DOUBLE_EQ(l.Params.MinZoom, 12.5);
  EXPECT_DOUBLE_EQ(l.Params.MaxZoom, 400);
  EXPECT_EQ(l.Params.Transparency, 75);
  EXPECT_EQ(l.Params.Pixel.TransparentZones, layer.Params.Pixel.TransparentZones);
  // Symbols are compared by identity: the list hands out one drawing per stem, so loading must end
  // up at the same object that Prepare gave above.
  EXPECT_EQ(l.Params.Marker.Symbol, layer.Params.Marker.Symbol);
  EXPECT_DOUBLE_EQ(l.Params.Marker.SymbolRotate, 1.25);
}

TEST(StyleProjectTest, ZoomLimitsShowALayerOnlyWithinThem) {
  Viewer viewer;
  viewer.resize(600, 400);
  viewer.Open(Shipped("Outline.ttkgp"));
  auto names = viewer.Get("State Names");
  ASSERT_TRUE(names);
  viewer.SetVisibleExtent(Extent::Of(-125, 24, -66, 50));  // about 10 pixels per degree
  // 600 pixels over 59 degrees is about 10.2 pixels per degree. For both checks to hold, the
  // layer's lower limit must lie above that and no higher than 40. The layer is still found by
  // name while it is hidden.
  EXPECT_FALSE(names->IsVisibleAt(viewer.Zoom()));
  viewer.SetZoom(40);
  EXPECT_TRUE(names->IsVisibleAt(viewer.Zoom()));
}

TEST(StyleProjectTest, ABrokenLayerIsLeftOutAndReported) {
  QTemporaryDir dir;
  QString path = QDir(dir.path()).filePath("Broken.ttkgp");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The single arg call fills both %1 marks, so the layer with the bad query and the good layer
  // name the same existing file and differ only in the query.
  f.write(QString("<mapstyle version=\"1\" name=\"Broken\">"
                  "<layer name=\"Remote\" path=\"/vsicurl/http://example.invalid/s.shp\"/>"
                  "<layer name=\"Missing\" path=\"nothere.shp\"/>"
                  "<layer name=\"Bad query\" path=\"%1\" query=\"1=1; DROP TABLE states\"/>"
                  "<layer name=\"States\" path=\"%1\"/>"
                  "</mapstyle>")
              .arg(QString::fromStdString(Shipped("shapes/states.shp")))
              .toUtf8());
  // Closing writes out the buffered text, which Open needs to find on disk.
  f.close();
  Viewer viewer;
  viewer.Open(path.toStdString());
  ASSERT_EQ(viewer.Count(), 1);
  EXPECT_EQ(viewer.Items(0)->Name(), "States");
  ASSERT_EQ(viewer.ProjectErrors().size(), 3u);
  // Errors are expected in the order of the layers, so the first belongs to the /vsicurl/ path,
  // GDAL's prefix for reading over the network.
  EXPECT_NE(viewer.ProjectErrors()[0].find("not a local file"), std::string::npos) << viewer.ProjectErrors()[0];
}

TEST(StyleProjectTest, UnreadableStylesAreErrorsAndKeepTheViewerAsItWas) {
  QTemporaryDir dir;
  Viewer viewer;
  viewer.Open(Shipped("catalog.ttkgp"));
  int before = viewer.Count();
  // In turn: a tag cut off before its end, a different root element, a background given as a word
  // and a transparency given as a letter. Unlike a layer whose file is missing, a malformed value
  // fails the whole style.
  for (const char* text : {"<mapstyle><layer name=\"x\"", "<catalog/>", "<mapstyle background=\"blue\"/>",
                           "<mapstyle><layer name=\"x\" path=\"a.shp\"><params transparency=\"x\"/></layer></mapstyle>"}) {
    QString path = QDir(dir.path()).filePath("bad.ttkgp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    EXPECT_THROW(viewer.Open(path.toStdString()), Error) << text;
    // The viewer still has the catalog's layers, so Open has to read and check a style completely
    // before it replaces anything.
    EXPECT_EQ(viewer.Count(), before);
  }
  EXPECT_THROW(viewer.Open("http://example.invalid/Color Relief.ttkgp"), Error);
  EXPECT_THROW(viewer.Open(QDir(dir.path()).filePath("none.ttkgp").toStdString()), Error);
}

}  // namespace
