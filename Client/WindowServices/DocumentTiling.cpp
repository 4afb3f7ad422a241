#include "DocumentTiling.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace NBRClient {

DocumentTiling::DocumentTiling(QMdiArea& area) : QObject(&area), area_(area), viewport_(area.viewport()) {
  viewport_->installEventFilter(this);
}

QList<QRect> DocumentTiling::Cells(int count, const QSize& size) {
  const int w = size.width(), h = size.height();
  const int half = w / 2, top = h / 2;
  QList<QRect> cells;
  if (count < 2) return cells;
  if (count == 2) {
    cells = {{0, 0, half, h}, {half, 0, w - half, h}};
  } else if (count == 3) {
    cells = {{0, 0, half, top}, {half, 0, w - half, top}, {0, top, w, h - top}};
  } else {
    cells = {{0, 0, half, top}, {half, 0, w - half, top}, {0, top, half, h - top}, {half, top, w - half, h - top}};
  }
  while (cells.size() < count) cells.append(cells.front());
  return cells;
}

QList<QMdiSubWindow*> DocumentTiling::OpenWindows() const {
  QList<QMdiSubWindow*> open;
  for (QMdiSubWindow* window : area_.subWindowList(QMdiArea::CreationOrder))
    if (window->widget() && !window->isHidden()) open.append(window);
  return open;
}

void DocumentTiling::Tile() {
  if (OpenWindows().size() < 2) return;
  tiled_ = true;
  area_.setViewMode(QMdiArea::SubWindowView);
  Arrange();
}

void DocumentTiling::Arrange() {
  pending_ = false;
  if (!tiled_) return;
  const QList<QMdiSubWindow*> windows = OpenWindows();
  if (windows.size() < 2) {
    tiled_ = false;
    area_.setViewMode(QMdiArea::TabbedView);
    if (!windows.isEmpty()) windows.front()->showMaximized();
    return;
  }
  const QList<QRect> cells = Cells(static_cast<int>(windows.size()), area_.viewport()->size());
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->installEventFilter(this);
    if (windows[i]->isMaximized() || windows[i]->isMinimized()) windows[i]->showNormal();
    windows[i]->setGeometry(cells[i]);
  }
}

// Windows that close or open change the arrangement once the area has settled.
void DocumentTiling::ArrangeLater() {
  if (!tiled_ || pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] { Arrange(); });
}

bool DocumentTiling::eventFilter(QObject* watched, QEvent* event) {
  if (tiled_) {
    const QEvent::Type type = event->type();
    // Only pointers are compared here: events also arrive while the area is being destroyed.
    if (watched == viewport_ && type == QEvent::Resize)
      Arrange();
    else if (watched == viewport_ && (type == QEvent::ChildAdded || type == QEvent::ChildRemoved))
      ArrangeLater();
    else if (qobject_cast<QMdiSubWindow*>(watched) && (type == QEvent::Hide || type == QEvent::Close))
      ArrangeLater();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace NBRClient
