#include "DocumentTiling.h"

#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <limits>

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

bool DocumentTiling::AnyMinimised() const {
  for (QMdiSubWindow* window : OpenWindows())
    if (window->isMinimized()) return true;
  return false;
}

void DocumentTiling::Tile() {
  const QList<QMdiSubWindow*> windows = OpenWindows();
  if (windows.size() < 2) return;
  tiled_ = true;
  area_.setViewMode(QMdiArea::SubWindowView);
  // The command puts every window in a cell; later a window keeps what its user makes of it.
  for (QMdiSubWindow* window : windows)
    if (window->isMaximized() || window->isMinimized()) window->showNormal();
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
  // Minimised windows keep their row along the bottom, where the area puts them, and a
  // maximised one covers the area; the others share the area above that row.
  QList<QMdiSubWindow*> tiles;
  int iconsTop = std::numeric_limits<int>::max(), iconsBottom = std::numeric_limits<int>::min();
  for (QMdiSubWindow* window : windows) {
    window->installEventFilter(this);
    if (window->isMinimized()) {
      iconsTop = std::min(iconsTop, window->geometry().top());
      iconsBottom = std::max(iconsBottom, window->geometry().bottom() + 1);
    } else if (!window->isMaximized()) {
      tiles.append(window);
    }
  }
  QSize size = area_.viewport()->size();
  if (iconsTop <= iconsBottom) size.setHeight(std::max(0, size.height() - (iconsBottom - iconsTop)));
  const QList<QRect> cells = tiles.size() == 1 ? QList<QRect>{QRect(QPoint(0, 0), size)}
                                               : Cells(static_cast<int>(tiles.size()), size);
  for (int i = 0; i < tiles.size(); ++i) tiles[i]->setGeometry(cells[i]);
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
    if (watched == viewport_ && type == QEvent::Resize) {
      Arrange();
      // The area moves the minimised windows' row after this; the tiles follow it then.
      if (AnyMinimised()) ArrangeLater();
    } else if (watched == viewport_ && (type == QEvent::ChildAdded || type == QEvent::ChildRemoved)) {
      ArrangeLater();
    } else if (qobject_cast<QMdiSubWindow*>(watched) && (type == QEvent::Hide || type == QEvent::Close)) {
      ArrangeLater();
    } else if (auto* window = qobject_cast<QMdiSubWindow*>(watched); window && type == QEvent::WindowStateChange) {
      // Minimised, maximised or restored: the other windows take up the space, or give it back.
      const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized;
      if ((static_cast<QWindowStateChangeEvent*>(event)->oldState() & sized) != (window->windowState() & sized))
        ArrangeLater();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace NBRClient
