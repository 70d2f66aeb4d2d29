#!/usr/bin/env python3
"""What the whole-program tests ask the X server that no command-line tool
answers, through libX11 itself (no Python binding is installed):

  x11_probe.py keyboard-grabbed
      exits 0 while some client holds the keyboard grab (a shown popup menu
      does), 1 when none does.
  x11_probe.py tray-announcement <file>
      starts listening on the root window, writes "listening" to <file>, and
      exits once a system tray of screen 0 has announced itself (the MANAGER
      message every tray sends when it takes its selection), writing
      "announced".
  x11_probe.py hold-key <file> <keycode> <modifiers>
      holds the key combination (an X keycode and modifier mask) on the root
      window, as a desktop's shortcut daemon does, writes "holding" (or
      "refused <error code>") to <file>, and keeps it until killed.
"""
import ctypes
import sys

CURRENT_TIME = 0
GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0
ALREADY_GRABBED = 1
STRUCTURE_NOTIFY_MASK = 1 << 17
CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def open_x():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    for name in ("XGrabServer", "XUngrabServer"):
        getattr(x, name).argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("x11_probe: cannot open the display")
    return x, display


def keyboard_grabbed():
    x, display = open_x()
    root = x.XDefaultRootWindow(display)
    # With the server held, no other client's request runs between this
    # grab and its release: a grab a client is about to take still succeeds.
    x.XGrabServer(display)
    status = x.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME)
    if status == GRAB_SUCCESS:
        x.XUngrabKeyboard(display, CURRENT_TIME)
    x.XUngrabServer(display)
    x.XSync(display, 0)
    return 0 if status == ALREADY_GRABBED else 1


def tray_announcement(path):
    x, display = open_x()
    root = x.XDefaultRootWindow(display)
    manager = x.XInternAtom(display, b"MANAGER", 0)
    selection = x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
    x.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK)
    # Listening once the server has the selection of events.
    x.XSync(display, 0)
    with open(path, "w") as out:
        out.write("listening\n")
    event = XEvent()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        message = event.xclient
        if event.type == CLIENT_MESSAGE and message.message_type == manager and message.data[1] == selection:
            with open(path, "a") as out:
                out.write("announced\n")
            return 0


class XErrorEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("resourceid", ctypes.c_ulong),
        ("serial", ctypes.c_ulong),
        ("error_code", ctypes.c_ubyte),
        ("request_code", ctypes.c_ubyte),
        ("minor_code", ctypes.c_ubyte),
    ]


def hold_key(path, keycode, modifiers):
    x, display = open_x()
    root = x.XDefaultRootWindow(display)
    errors = []
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
    handler = handler_type(lambda _display, error: errors.append(error.contents.error_code) or 0)
    x.XSetErrorHandler.argtypes = [handler_type]
    x.XSetErrorHandler(handler)
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_int]
    x.XGrabKey(display, keycode, modifiers, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    # The answer to the grab has come once the server has answered a later
    # request.
    x.XSync(display, 0)
    with open(path, "w") as out:
        out.write("refused %d\n" % errors[0] if errors else "holding\n")
    if errors:
        return 1
    event = XEvent()
    while True:
        x.XNextEvent(display, ctypes.byref(event))


if __name__ == "__main__":
    if sys.argv[1:] == ["keyboard-grabbed"]:
        sys.exit(keyboard_grabbed())
    if len(sys.argv) == 3 and sys.argv[1] == "tray-announcement":
        sys.exit(tray_announcement(sys.argv[2]))
    if len(sys.argv) == 5 and sys.argv[1] == "hold-key":
        sys.exit(hold_key(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
    sys.exit(__doc__)
