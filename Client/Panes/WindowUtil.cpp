/*
 * Reads the Ctrl key and the cursor's place, and sets a window's opacity and shape. The two
 * transparency effects are independent, each behind its own flag.
 */
#include "WindowUtil.h"

#include <algorithm>

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include "ClientContext.h"
#include "Util.h"

namespace NBRClient::Util {

bool IsControlKeyDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

namespace {
QPoint CursorIn(const QWidget* window) {
  // Without a window the position stays in screen coordinates.
  const QPoint screen = QCursor::pos();
  return window ? window->mapFromGlobal(screen) : screen;
}
}  // namespace

int GetCursorX(const QWidget* window) { return CursorIn(window).x(); }
int GetCursorY(const QWidget* window) { return CursorIn(window).y(); }

void MakeWindowTransparent(QWidget* window, std::int32_t colorKey, std::int16_t alpha, std::uint8_t flags) {
  if (!window) {
    ReportError("Util:MakeWindowTransparent", Platform::Error(91, "Util:MakeWindowTransparent",
                                                                "Object variable or With block variable not set"));
    return;
  }
  // Out-of-range values are clamped: 300 gives 1.0, 128 about 0.5.
  if (flags & kAlpha) window->setWindowOpacity(std::clamp<int>(alpha, 0, 255) / 255.0);
  if (flags & kColorKey) {
    // The mask comes from one snapshot of the window, so what is painted later does not reshape
    // it; call again after a change.
    const QImage painted = window->grab().toImage();
    const QRgb key = qRgb(GetRed(colorKey), GetGreen(colorKey), GetBlue(colorKey));
    // A bitmap region holds its black pixels; MaskInColor paints the key colour white.
    window->setMask(QBitmap::fromImage(painted.createMaskFromColor(key, Qt::MaskInColor)));
  }
}

}  // namespace NBRClient::Util
