#!/usr/bin/env python3
"""How long a program's window leaves the desktop's pings unanswered: finds the mapped window of a
process on an X display, sends it a _NET_WM_PING every 20 ms (as a window manager does before it
offers to end a window that does not answer) and measures when each answer comes back. The toolkit
answers on the window's thread, so the longest wait is the longest time that thread did not answer.

usage (as a module): Pinger(pid).run(stop) -> (longest wait in seconds, pings, answers), pinging until
stop() is true. PING_DEBUG=1 prints when the window was found and every wait over 100 ms.
"""
import ctypes, ctypes.util, os, time

X = ctypes.CDLL(ctypes.util.find_library("X11"))
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = ctypes.c_ulong
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
X.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
X.XPending.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
IS_VIEWABLE = 2


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE, STRUCTURE_NOTIFY = 33, 1 << 17  # (the toolkit answers to the root for that mask)


class Pinger:
    def __init__(self, pid):
        self.pid = pid
        self.dpy = X.XOpenDisplay(None)
        self.root = X.XDefaultRootWindow(self.dpy)
        self.protocols = X.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        self.ping = X.XInternAtom(self.dpy, b"_NET_WM_PING", 0)
        self.pid_atom = X.XInternAtom(self.dpy, b"_NET_WM_PID", 0)
        X.XSelectInput(self.dpy, self.root, STRUCTURE_NOTIFY)

    def _card(self, window, atom):
        kind, fmt, n, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if X.XGetWindowProperty(self.dpy, window, atom, 0, 64, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return []
        values = [ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[i] for i in range(n.value)] if fmt.value == 32 else []
        X.XFree(data)
        return values

    def window(self):
        """The process's shown top-level window that takes pings, or None (a desktop pings only what
        it shows)."""
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not X.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
            return None
        found = None
        for i in range(count.value):
            w = children[i]
            attributes = WindowAttributes()
            if (self._card(w, self.pid_atom) == [self.pid] and self.ping in self._card(w, self.protocols) and
                    X.XGetWindowAttributes(self.dpy, w, ctypes.byref(attributes)) and
                    attributes.map_state == IS_VIEWABLE):
                found = w
        if children:
            X.XFree(children)
        return found

    def run(self, stop, wait_for_window=60):
        start = time.monotonic()
        target = None
        while target is None and time.monotonic() - start < wait_for_window and not stop():
            target = self.window()
            time.sleep(0.02)
        if target is None:
            return None, 0, 0
        if os.environ.get("PING_DEBUG"):
            print("window found at %.3f" % time.monotonic())
        sent, longest, answers, stamp = {}, 0.0, 0, 0
        event = Event()
        while not stop():
            stamp += 1
            m = ClientMessage(type=CLIENT_MESSAGE, window=target, message_type=self.protocols, format=32)
            m.l[0], m.l[1], m.l[2] = self.ping, stamp, target
            X.XSendEvent(self.dpy, target, 0, 0, ctypes.byref(m))
            X.XFlush(self.dpy)
            sent[stamp] = time.monotonic()
            pause = time.monotonic() + 0.02
            while time.monotonic() < pause:
                while X.XPending(self.dpy):
                    X.XNextEvent(self.dpy, ctypes.byref(event))
                    c = event.client
                    if event.type == CLIENT_MESSAGE and c.l[0] == self.ping and c.l[1] in sent:
                        wait = time.monotonic() - sent.pop(c.l[1])
                        if os.environ.get("PING_DEBUG") and wait > 0.1:
                            print("wait %.2f s answered at %.3f" % (wait, time.monotonic()))
                        longest = max(longest, wait)
                        answers += 1
                time.sleep(0.002)
        now = time.monotonic()
        for at in sent.values():  # unanswered at the end
            longest = max(longest, now - at)
        return longest, stamp, answers
