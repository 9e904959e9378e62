#!/usr/bin/env python3
"""Walks the demo inbox with a real screen reader, keys only, and prints what it said after each key.

Orca (with speech-dispatcher) runs on an X display and a session bus of their own; the program is the
release build on a fresh demo installation, reached through the accessibility bus as a user's is. The
keys go in through the X server (xdotool), so the reader sees them as it sees a user's. What Orca
says is read from its debug output ("SPEECH OUTPUT" lines), one group per key.

usage: scripts/screen-reader-walk.py [BUILD_FOLDER]   (default build/release; needs
       `scripts/install-deps.sh --screen-reader`)
"""
import os, re, shutil, signal, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(__file__))
from x_display import own_display  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))

# (keys, what the step is for). The demo's list starts on its newest message (1007, a single choice).
WALK = [
    ("Down", "next message: a single choice with a heading, a paragraph, a table and a list"),
    ("Tab", "into the body"),
    ("Down", "line"), ("Down", "line"), ("Down", "line"), ("Down", "line"), ("Down", "line"),
    ("Down", "line"), ("Down", "line"), ("Down", "line"), ("Down", "line"), ("Down", "line"),
    ("Up", "line back"),
    ("ctrl+Home", "body start"),
    ("h", "heading"), ("t", "table"), ("Down", "the table's first row"), ("h", "no more headings"),
    ("l", "list"), ("k", "link"),
    ("shift+Tab", "back to the list"),
    ("Up", "the single choice before"),
    ("Down", "again"),
    ("Down", "a multiple choice"),
    ("Tab", "into the body"), ("Tab", "the options"),
    ("Down", "an option after a single choice: a check box"),
    ("shift+Tab", "the body"), ("shift+Tab", "the list"),
    ("Up", "back to the single choice"),
    ("Tab", "body"), ("Tab", "a link"), ("Tab", "the options"),
    ("Down", "an option after a multiple choice: a radio button"),
    ("shift+Tab", "link"), ("shift+Tab", "body"), ("shift+Tab", "list"),
    ("space", "check the message"), ("Down", "next"), ("space", "check it too"),
]
SAVE_DELETE = [("Save", "space"), ("Delete", "space")]


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def main():
    work = tempfile.mkdtemp(prefix="murmuro-reader-")
    procs = []
    xvfb, display = own_display()
    procs.append(xvfb)
    env = dict(os.environ, DISPLAY=display, HOME=work, XDG_RUNTIME_DIR=os.path.join(work, "run"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
               GTK_MODULES="", NO_AT_BRIDGE="0")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    for key in ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"):
        env.pop(key, None)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           env=env, text=True)
    procs.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    # The screen reader's own settings: speech on, nothing else asked at start.
    subprocess.run(["gsettings", "set", "org.gnome.desktop.a11y.applications", "screen-reader-enabled", "true"],
                   env=env, stderr=subprocess.DEVNULL)
    log = os.path.join(work, "orca.out")
    orca = subprocess.Popen(["orca", "--replace", "--debug-file", log], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    procs.append(orca)
    if not wait_for(lambda: os.path.exists(log) and "SPEECH OUTPUT" in open(log, errors="replace").read(), 30):
        print("orca did not start speaking", file=sys.stderr)

    demo = os.path.join(work, "demo")
    receiver = subprocess.Popen([os.path.join(BUILD, "tools", "receiver"), "--dir", os.path.join(work, "dc"),
                                 "--port", "0"], stdout=subprocess.PIPE, text=True, env=env)
    procs.append(receiver)
    url = receiver.stdout.readline().strip().replace("listening on ", "")
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "make-demo-installation.sh"), demo, BUILD, url],
                   check=True, stdout=subprocess.DEVNULL)
    app_env = dict(env, XDG_CONFIG_DIRS=os.path.join(demo, "xdg"), XDG_RUNTIME_DIR=os.path.join(demo, "runtime"))
    app = subprocess.Popen([os.path.join(demo, "install", "qInbox")], cwd=os.path.join(demo, "install"), env=app_env)
    procs.append(app)
    window = ""
    if wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "Inbox"], env=env,
                                       capture_output=True, text=True).stdout.strip() != "", 20):
        window = subprocess.run(["xdotool", "search", "--name", "Inbox"], env=env, capture_output=True,
                                text=True).stdout.split()[0]
    if not window:
        print("no window", file=sys.stderr)
        return 1
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env)
    time.sleep(3)  # the reader meets the window

    def spoken_since(offset):
        with open(log, errors="replace") as f:
            f.seek(offset)
            text = f.read()
        return [m.group(1) for m in re.finditer(r"SPEECH OUTPUT: '(.*)'", text)
                if m.group(1).strip()], os.path.getsize(log)

    def step(keys, why):
        offset = os.path.getsize(log)
        subprocess.run(["xdotool", "key", keys], env=env)
        time.sleep(1.2)
        said, _ = spoken_since(offset)
        print("%-10s %-55s -> %s" % (keys, why, " | ".join(said) if said else "(nothing)"))
        sys.stdout.flush()

    said, _ = spoken_since(0)
    print("at start: " + " | ".join(said[-4:]))
    for keys, why in WALK:
        step(keys, why)
    # Save and Delete: Tab to each button from the list.
    for caption, keys in SAVE_DELETE:
        for _ in range(12):
            offset = os.path.getsize(log)
            subprocess.run(["xdotool", "key", "Tab"], env=env)
            time.sleep(0.8)
            said, _ = spoken_since(offset)
            if any(caption in s for s in said):
                break
        step(keys, caption)
    step("shift+Tab", "back")
    step("shift+Tab", "back")
    for p in reversed(procs):
        try:
            os.killpg(p.pid, signal.SIGTERM) if p is orca else p.terminate()
        except ProcessLookupError:
            pass
    subprocess.run(["pkill", "-f", "speech-dispatcher"], stderr=subprocess.DEVNULL)
    shutil.copy(log, os.path.join(BUILD, "orca-walk.out"))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
