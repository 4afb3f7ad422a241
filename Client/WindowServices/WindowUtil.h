#pragma once
// The window helpers of Util: key state, the cursor position and see-through windows.
#include <cstdint>

#include <Qt>

class QWidget;

namespace NBRClient::Util {

// Flags of MakeWindowTransparent.
inline constexpr std::uint8_t kColorKey = 1;  // pixels of the key colour are not drawn
inline constexpr std::uint8_t kAlpha = 2;     // the whole window at the given opacity

// True while a Ctrl key is held down.
bool IsControlKeyDown();
// The virtual key code of a Qt key, as the windows' key handlers take it (letters and digits
// as they are, "=" 187, "-" 189, the paging keys 33-36 and the arrows 37-40); 0 for keys
// they do not know.
int KeyCodeOf(int qtKey);
// The shift state of key and mouse handlers: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftOf(Qt::KeyboardModifiers modifiers);
// The cursor position in the window's own coordinates, or on the screen for no window.
int GetCursorX(const QWidget* window);
int GetCursorY(const QWidget* window);
// Lets the window show through where it is painted in colorKey (a colour number) and/or
// draws it with opacity alpha (0 to 255), as the flags say.
void MakeWindowTransparent(QWidget* window, std::int32_t colorKey, std::int16_t alpha, std::uint8_t flags);

}  // namespace NBRClient::Util
