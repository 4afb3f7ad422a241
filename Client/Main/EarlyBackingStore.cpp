/*
 * Sizes a visible window's backing store ahead of its first paint, then flushes the X11 connection
 * so the requests leave at once.
 */
#include "EarlyBackingStore.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>

#include <dlfcn.h>

namespace NBRClient {

namespace {

// Qt's X11 plugin buffers requests until a reply is awaited; libxcb is already loaded by it.
void FlushX11Requests() {
#if QT_CONFIG(xcb)
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // On a platform other than X11 the interface is null and there is nothing to flush.
  if (!x11 || !x11->connection()) return;
  using Flush = int (*)(xcb_connection_t*);
  static const Flush flush = [] {
    // RTLD_NOLOAD finds the library only if it is already in the process; otherwise the flush is
    // skipped.
    void* xcb = dlopen("libxcb.so.1", RTLD_NOLOAD | RTLD_LAZY);
    return xcb ? reinterpret_cast<Flush>(dlsym(xcb, "xcb_flush")) : nullptr;
  }();
  if (flush) flush(x11->connection());
#endif
}

}  // namespace

void PrepareBackingStore(QWidget& window) {
  if (!window.isWindow() || !window.isVisible() || (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
    return;
  QBackingStore* store = window.backingStore();
  if (!store || store->size() == window.size()) return;
  store->resize(window.size());
  FlushX11Requests();
}

}  // namespace NBRClient
