#pragma once
class QWidget;

namespace NBRClient {

// Makes a shown top-level window's picture (its backing store) now instead of at its first
// paint, and sends the X server the requests that go with it at once. The X server then
// makes its copy of the picture (a pixmap the window's size, written whole) while the
// client goes on loading; otherwise it starts at the first paint's first round trip and
// the paint waits for it. Does nothing for a hidden, minimized or maximized window (its
// size is not yet known); on other platforms the picture is only made early.
void PrepareBackingStore(QWidget& window);

}  // namespace NBRClient
