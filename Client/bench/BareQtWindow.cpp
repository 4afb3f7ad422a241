// The floor of any Qt program here, for the launch benchmark: opens one window, draws one
// picture (the file given) into it and, with NBR_LAUNCH_TRACE naming a file, appends the
// monotonic clock in milliseconds and "first paint" to it once its first paint has drawn.
// Nothing of the project is linked: it is what a bare Qt program costs.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void Mark(const char* what) {
  const char* file = std::getenv("NBR_LAUNCH_TRACE");
  if (!file || !*file) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%.3f %s\n", static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6, what);
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(n));
  close(fd);
}

class PictureWindow : public QWidget {
 public:
  explicit PictureWindow(const QString& file) : picture_(file) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
    painter.end();
    if (!painted_) Mark("first paint");
    painted_ = true;
  }

 private:
  QImage picture_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PictureWindow window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  window.resize(1200, 800);
  window.show();
  return app.exec();
}
