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
    ("Down", "the next message: a single choice with a heading, a paragraph, a table and a list"),
    ("Tab", "into the body"),
] + [("Down", "line")] * 11 + [
    ("Up", "a line back"),
    ("ctrl+Home", "the body's start"),
    ("h", "heading"), ("t", "table"), ("Down", "the line after the table's start"), ("h", "no heading after it"),
    ("shift+h", "the heading before"), ("l", "list"), ("k", "link"),
    ("ctrl+Right", "a word"), ("Right", "a character"),
    ("shift+Tab", "the message list (the caret left the link: the body has the keyboard)"),
    ("Tab", "the body"), ("Tab", "its link"), ("Tab", "the options of a single choice"),
    ("shift+Tab", "the link"), ("shift+Tab", "the body"), ("shift+Tab", "the list"),
    ("Down", "a multiple choice after a single choice"),
    ("Tab", "the body"), ("Tab", "the options"), ("Down", "an option"),
    ("shift+Tab", "the body"), ("shift+Tab", "the list"),
    ("Up", "the single choice after the multiple choice"),
    ("Tab", "the body"), ("Tab", "its link"), ("Tab", "the options"), ("Down", "an option"),
    ("shift+Tab", "the link"), ("shift+Tab", "the body"), ("shift+Tab", "the list"),
    ("space", "check the message"), ("Down", "the next one"), ("space", "check it too"),
    ("Tab", "the body"), ("Tab", "the options"), ("Tab", "Send"), ("Tab", "Save"), ("space", "press Save"),
    ("Tab", "Delete"), ("space", "press Delete"),
    ("shift+Tab", "Save"), ("shift+Tab", "Send"), ("shift+Tab", "the options"), ("shift+Tab", "the body"),
    ("shift+Tab", "the list"), ("Up", "the other message marked"),
]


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
    # Speech goes nowhere, at once: with no sound device the synthesizer's output waits on one for
    # seconds at a time and the reader with it (libao's null driver takes every sample).
    shutil.copytree("/etc/speech-dispatcher", os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher", "speechd.conf"), "a") as conf:
        conf.write('\nAudioOutputMethod "libao"\n')
    with open(os.path.join(work, ".libao"), "w") as ao:
        ao.write("default_driver=null\n")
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
    time.sleep(5)  # (the reader starts and says so)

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

    def shown_window():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Murmuro - Inbox"], env=env,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else ""

    if not wait_for(lambda: shown_window() != "", 20):
        print("no window", file=sys.stderr)
        return 1
    window = shown_window()
    time.sleep(1)
    # No window manager here: the keyboard is given to the window as one would give it.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env)
    focused = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True).stdout.strip()
    if focused != window:
        print("the window did not take the keyboard", file=sys.stderr)
    time.sleep(3)  # the reader meets the window

    # The reader writes its output late (buffered): each thing said is put to the last key sent
    # before the time it was said, once the walk is over.
    sent = []
    for keys, why in WALK:
        sent.append((time.time(), keys, why))
        subprocess.run(["xdotool", "key", keys], env=env)
        time.sleep(2.0)
    # A few keys that do nothing make the reader write out what it still holds.
    for _ in range(6):
        subprocess.run(["xdotool", "key", "shift"], env=env)
        time.sleep(0.5)
    time.sleep(2)
    os.killpg(orca.pid, signal.SIGKILL)
    orca.wait(timeout=10)
    said = [[] for _ in sent]
    day = time.strftime("%Y-%m-%d ")
    for line in open(log, errors="replace"):
        m = re.match(r"(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)' ?(?:\{|$)", line)
        if not m or not m.group(2).strip():
            continue
        at = time.mktime(time.strptime(day + m.group(1).split(".")[0], "%Y-%m-%d %H:%M:%S")) + \
            float("0." + m.group(1).split(".")[1])
        index = max((i for i, (t, _, _) in enumerate(sent) if t <= at), default=-1)
        text = m.group(2)
        # (The reader's echo of the keys pressed, "h ", "tab ", "left shift ", ends in a space: left out.)
        if index >= 0 and not text.endswith(" "):
            said[index].append(text)
    for (t, keys, why), words in zip(sent, said):
        print("%-10s %-52s -> %s" % (keys, why, " | ".join(words) if words else "(nothing)"))
    for p in reversed(procs):
        if p is not orca:
            p.terminate()
    subprocess.run(["pkill", "-f", "speech-dispatcher"], stderr=subprocess.DEVNULL)
    shutil.copy(log, os.path.join(BUILD, "orca-walk.out"))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
