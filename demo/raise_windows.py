#!/usr/bin/env python3
"""Raises the top-level windows of one process above all others on the X display, keeping
their own order, so that a screenshot of a screen without a window manager shows that
program: there nothing minimises the download engine's window, which would otherwise cover
the client's. Talks to libX11 directly, so that it needs no package beyond the X libraries.

usage: raise_windows.py PID
"""
import ctypes
import ctypes.util
import sys

XA_CARDINAL = 6
SUCCESS = 0


def load_x11():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11') or 'libX11.so.6')
    p, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = p, [ctypes.c_char_p]
    x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = ul, [p]
    x.XInternAtom.restype, x.XInternAtom.argtypes = ul, [p, ctypes.c_char_p, i]
    x.XQueryTree.argtypes = [p, ul, ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(ctypes.POINTER(ul)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowProperty.argtypes = [p, ul, ul, ctypes.c_long, ctypes.c_long, i, ul, ctypes.POINTER(ul),
                                     ctypes.POINTER(i), ctypes.POINTER(ul), ctypes.POINTER(ul),
                                     ctypes.POINTER(ctypes.c_void_p)]
    x.XRaiseWindow.argtypes = [p, ul]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [p, i]
    x.XCloseDisplay.argtypes = [p]
    return x


def window_pid(x, display, window, pid_atom):
    kind, fmt = ctypes.c_ulong(), ctypes.c_int()
    count, after = ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, XA_CARDINAL, ctypes.byref(kind), ctypes.byref(fmt),
                            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != SUCCESS:
        return None
    try:
        if not data or count.value != 1 or fmt.value != 32:
            return None
        return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]  # 32-bit items arrive as longs
    finally:
        if data:
            x.XFree(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    pid = int(sys.argv[1])
    x = load_x11()
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit('No X display to raise windows on.')
    root = x.XDefaultRootWindow(display)
    pid_atom = x.XInternAtom(display, b'_NET_WM_PID', 1)
    raised = 0
    if pid_atom:
        root_back, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if x.XQueryTree(display, root, ctypes.byref(root_back), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
            # The children come bottom first: raising them in turn keeps the program's own order.
            for i in range(count.value):
                if window_pid(x, display, children[i], pid_atom) == pid:
                    x.XRaiseWindow(display, children[i])
                    raised += 1
            if children:
                x.XFree(children)
    x.XSync(display, 0)
    x.XCloseDisplay(display)
    if not raised:
        sys.exit(f'No window of process {pid} was found.')


if __name__ == '__main__':
    main()
