#pragma once
// One application object for the widget tests (offscreen), and where they leave pictures of
// what they showed for a person to look at.
#include <filesystem>

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace NBRClient::Testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "NBRClientPanesTests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the other exit handlers crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline QString PicturePath(const char* file) {
  const std::filesystem::path folder = std::filesystem::path(NBR_BINARY_DIR) / "test-pictures";
  std::filesystem::create_directories(folder);
  return QString::fromStdString((folder / file).string());
}

// What a person sees of a control in a window's picture: it is shown, it lies inside the
// picture, and its part of the picture is not one flat colour (its text, box or frame is drawn).
inline bool DrawnIn(const QImage& shot, const QWidget& window, const QWidget& control) {
  if (!control.isVisibleTo(&window)) return false;
  const QRect area = QRect(control.mapTo(&window, QPoint(0, 0)), control.size()).intersected(shot.rect());
  if (area.isEmpty()) return false;
  const QRgb first = shot.pixel(area.topLeft());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shot.pixel(x, y) != first) return true;
  return false;
}

// A window's picture, saved for a person to look at.
inline QImage Shot(QWidget& window, const char* file) {
  const QImage shot = window.grab().toImage();
  shot.save(PicturePath(file));
  return shot;
}

}  // namespace NBRClient::Testing
