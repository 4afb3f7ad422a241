// The floor of any Qt program here, for the launch benchmark: opens one window, draws one
// picture (the file given) into it and, with NBR_LAUNCH_TRACE naming a file, appends the
// monotonic clock in milliseconds and "first paint" to it once its first paint has drawn.
// Nothing of the project is linked: it is what a bare Qt program costs. Like the client's
// main window, it makes its backing store when it is shown and sends the X server the
// requests for it at once, so that both are timed to the end of a paint into a backing store
// prepared the same way.
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <dlfcn.h>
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

// Qt's X11 plugin buffers requests until a reply is awaited; libxcb is already loaded by it.
void FlushX11Requests() {
#if QT_CONFIG(xcb)
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  void* xcb = dlopen("libxcb.so.1", RTLD_NOLOAD | RTLD_LAZY);
  using Flush = int (*)(xcb_connection_t*);
  if (const auto flush = xcb ? reinterpret_cast<Flush>(dlsym(xcb, "xcb_flush")) : nullptr) flush(x11->connection());
#endif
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
  window.backingStore()->resize(window.size());
  FlushX11Requests();
  return app.exec();
}
