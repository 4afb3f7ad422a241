// Renders the state outlines with a few overlays into a PNG, for a person to look at:
//   mapkit_demo STATES.geojson OUT.png
#include <QApplication>
#include <QImage>
#include <cstdio>

#include "../tests/GeoJsonFixture.h"
#include "Color.h"
#include "Viewer.h"

// Exit codes tell the caller what went wrong: 2 for a wrong argument count, 1 for a drawing or
// saving failure, 0 once the PNG is written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STATES.geojson OUT.png\n", argv[0]);
    return 2;
  }
  // Has to come before QApplication, which picks its platform plugin when constructed. Offscreen
  // lets the demo run without a display; a value already set in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  try {
    MapKit::Viewer viewer;
    viewer.resize(1200, 700);
    viewer.SetBackgroundColor(MapKit::Rgb(170, 200, 230));
    auto states = MapKitTest::LoadGeoJsonPolygons(argv[1], "States");
    states->Params().Area.Color = MapKit::Rgb(226, 232, 200);
    states->Params().Area.OutlineColor = MapKit::Rgb(110, 110, 110);
    states->Params().Labels.Field = "postal";
    states->Params().Labels.Position = MapKit::XgisLabelPositionMiddleCenter;
    states->Params().Labels.FontColor = MapKit::Rgb(70, 70, 70);
    viewer.Add(states);
    viewer.SetVisibleExtent(MapKit::Extent::Of(-125, 24, -66, 50));
    // QImage picks the format from the suffix of the name and reports failure by returning false,
    // not by throwing, so it needs its own check beside the catch.
    if (!viewer.RenderImage().save(QString::fromLocal8Bit(argv[2]))) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
