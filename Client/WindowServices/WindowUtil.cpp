/*
 * Turns Qt's key, modifier and cursor state into plain integers for handlers, and makes a widget
 * see-through by opacity, by a mask, or by both.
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

// Asks the window system for the keys held now, not those of the last event handled.
bool IsControlKeyDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

int KeyCodeOf(int qtKey) {
  // Qt numbers these keys by their character, so Key_A is already 65 and Key_0 is 48.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
  switch (qtKey) {
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Minus: return 189;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
  }
}

int ShiftOf(Qt::KeyboardModifiers modifiers) {
  // The values are bits that add up: Shift with Ctrl gives 3, all three give 7.
  return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) | (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

namespace {
QPoint CursorIn(const QWidget* window) {
  const QPoint screen = QCursor::pos();
  return window ? window->mapFromGlobal(screen) : screen;
}
}  // namespace

int GetCursorX(const QWidget* window) { return CursorIn(window).x(); }
int GetCursorY(const QWidget* window) { return CursorIn(window).y(); }

void MakeWindowTransparent(QWidget* window, std::int32_t colorKey, std::int16_t alpha, std::uint8_t flags) {
  // A missing window is reported and nothing else is done.
  if (!window) {
    ReportError("Util:MakeWindowTransparent", Platform::Error(91, "Util:MakeWindowTransparent",
                                                                "Object variable or With block variable not set"));
    return;
  }
  // Clamped first, so 300 counts as 255 and gives 1.0, while -5 gives 0.0.
  if (flags & kAlpha) window->setWindowOpacity(std::clamp<int>(alpha, 0, 255) / 255.0);
  if (flags & kColorKey) {
    // The mask comes from how the window paints at this moment; later painting does not change it.
    const QImage painted = window->grab().toImage();
    const QRgb key = qRgb(GetRed(colorKey), GetGreen(colorKey), GetBlue(colorKey));
    // A bitmap region holds its black pixels; MaskInColor paints the key colour white.
    window->setMask(QBitmap::fromImage(painted.createMaskFromColor(key, Qt::MaskInColor)));
  }
}

}  // namespace NBRClient::Util
