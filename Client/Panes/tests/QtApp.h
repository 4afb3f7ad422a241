#pragma once
// One application object for the widget tests (offscreen), and where they leave pictures of
// what they showed for a person to look at.
#include <filesystem>

#include <QApplication>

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

}  // namespace NBRClient::Testing
