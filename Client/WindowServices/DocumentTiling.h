#pragma once
// Tiled document windows: up to four map windows share the document area, two by two,
// and keep filling it as it changes size (the main window resized, full screen, panes shown
// or hidden) and as windows open, close, are minimised, maximised or restored: a minimised
// window sits in a row along the bottom and the others share the area above it until it is
// restored into its cell again. With fewer than two windows left the area goes back to tabs.
#include <QList>
#include <QObject>
#include <QRect>

class QMdiArea;
class QMdiSubWindow;

namespace NBRClient {

class DocumentTiling : public QObject {
  Q_OBJECT

 public:
  explicit DocumentTiling(QMdiArea& area);

  // Tiles the area's windows, each in a cell (none minimised or maximised); with fewer than
  // two nothing changes.
  void Tile();
  bool Tiled() const { return tiled_; }

  // The cells of `count` tiled windows in an area of `size`: two side by side, three as two
  // above one, four two by two; a fifth and later window shares the first cell.
  static QList<QRect> Cells(int count, const QSize& size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<QMdiSubWindow*> OpenWindows() const;
  bool AnyMinimised() const;
  void Arrange();
  void ArrangeLater();

  QMdiArea& area_;
  QObject* viewport_;
  bool tiled_ = false;
  bool pending_ = false;
};

}  // namespace NBRClient
