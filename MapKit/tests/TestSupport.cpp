/*
 * Creates one QApplication for the whole test run and gives the tests pixel checks, saved pictures
 * and mouse events. The environment is registered during static initialisation, so Google Test
 * builds the application before the first test and deletes it after the last. The pixel checks
 * build on each other, from channel distance to a single pixel to a count over a square.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace MapKitTest {

namespace {
// Widgets need one application object for the whole run.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must outlive it and are static.
    static int argc = 1;
    static char name[] = "MapKitTests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};
// Google Test takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

int ColorDistance(const QColor& a, const QColor& b) {
  // For (200, 10, 0) and (190, 30, 0) the differences are 10, 20 and 0, so the distance is 20.
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

bool PixelNear(const QImage& image, const QPoint& at, const QColor& expected, int tolerance) {
  // A point outside the image is no match, which lets CountNear run past the edges.
  if (!image.rect().contains(at)) return false;
  return ColorDistance(image.pixelColor(at), expected) <= tolerance;
}

int CountNear(const QImage& image, const QPoint& center, int radius, const QColor& expected, int tolerance) {
  int n = 0;
  for (int y = center.y() - radius; y <= center.y() + radius; ++y)
    for (int x = center.x() - radius; x <= center.x() + radius; ++x)
      if (PixelNear(image, {x, y}, expected, tolerance)) ++n;
  return n;
}

std::string SaveShot(const QImage& image, const std::string& name) {
  QDir dir(QString(NBR_BINARY_DIR) + "/MapKitShots");
  dir.mkpath(".");
  QString path = dir.filePath(QString::fromStdString(name) + ".png");
  image.save(path);
  return path.toStdString();
}

std::string DataPath(const std::string& file) { return std::string(NBR_TEST_DATA) + "/" + file; }

void Send(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers mods) {
  QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, mods);
  // Delivery is synchronous: the widget's handlers have run when this returns.
  QApplication::sendEvent(&w, &event);
}

}  // namespace MapKitTest
