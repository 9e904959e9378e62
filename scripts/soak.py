#!/usr/bin/env python3
"""A long mixed load through the real program, to see whether its memory stays bounded: a sample
agent installation, qInbox on an X display of its own, and for MINUTES minutes
- the agent storing a message every 1-3 s (bodies of 2 KB to 200 KB, every kind of answer) and
  withdrawing one now and then,
- the user moving through the list (Down, Up), answering about every 15 s (keys only: the options or
  the reply box, then Ctrl+Enter), and checking a message and saving or deleting it,
- the data center answering, failing with 500, holding each report 30 s, and down, in turns of two
  minutes (its receiver restarted on the same port).
Every 10 s it notes the window's resident memory; at the end the same inbox is opened by a fresh window
and its memory, once idle, is the yardstick. Prints the figures and writes them to soak.csv in
OUT_FOLDER (default: a temporary folder it names). Not part of CI.

usage: scripts/soak.py BUILD_FOLDER MINUTES [OUT_FOLDER]
"""
import os, random, shutil, signal, socket, subprocess, sys, tempfile, threading, time

BIN = os.path.abspath(sys.argv[1])
MINUTES = float(sys.argv[2])
OUT = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="soak-out-")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from x_display import own_display, rss  # noqa: E402

# The same load on every run, so that two builds can be compared.
random.seed("soak")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DataCenter:
    """The receiver on one port, in one mood at a time."""
    MOODS = [("answering", []), ("failing", ["--status", "500"]), ("hanging", ["--hold-ms", "30000"]), ("down", None)]

    def __init__(self, folder, port):
        self.folder, self.port, self.process, self.mood = folder, port, None, None

    def become(self, index):
        name, args = self.MOODS[index % len(self.MOODS)]
        if self.process:
            self.process.terminate()
            self.process.wait()
            self.process = None
        if args is not None:
            self.process = subprocess.Popen([os.path.join(BIN, "tools/receiver"), "--dir", self.folder,
                                             "--port", str(self.port)] + args,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.mood = name

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()


def body(size):
    paragraph = ("<p>Your workstation needs the quarterly update; it restarts once and takes about twenty "
                 "minutes. <a href=\"https://example.org/\">Details</a></p><table><tr><td>Item</td><td>%d</td></tr>"
                 "</table>")
    html, row = "<h2>Planned maintenance</h2>", 0
    while len(html) < size:
        html += paragraph % row
        row += 1
    return html


def main():
    demo = tempfile.mkdtemp(prefix="soak-")
    port = free_port()
    subprocess.run(["bash", os.path.join(HERE, "make-demo-installation.sh"), demo, BIN,
                    "http://127.0.0.1:%d/" % port], check=True, stdout=subprocess.DEVNULL)
    inbox = os.path.join(demo, "install/qKMX/MuInbox")
    index = [os.path.join(inbox, f) for f in os.listdir(inbox) if f.endswith(".ini")][0]
    messages = os.path.join(inbox, "Messages")
    ctl = os.path.join(BIN, "tools/inboxctl")
    received = os.path.join(demo, "datacenter")
    os.makedirs(received, exist_ok=True)
    center = DataCenter(received, port)
    center.become(0)

    xvfb, display = own_display()
    env = dict(os.environ, XDG_CONFIG_DIRS=os.path.join(demo, "xdg"), XDG_RUNTIME_DIR=os.path.join(demo, "runtime"),
               QT_QPA_PLATFORM="xcb", DISPLAY=display)
    env.pop("ALLUSERSPROFILE", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def start_window():
        app = subprocess.Popen(["./qInbox"], cwd=os.path.join(demo, "install"), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(3)
        return app

    def keys(*names):
        """Keys into the window, starting with a click on a row of its list (the keyboard is then there)."""
        subprocess.run(["xdotool", "search", "--sync", "--name", "Murmuro - Inbox", "windowfocus", "--sync",
                        "mousemove", "--window", "%1", "120", str(random.randint(2, 12) * 18 + 30), "click", "1",
                        "key", "--delay", "60"] + list(names), env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=20)

    def close_boxes():
        """A box the window put up ("Please select your choice.", "Reply cannot be blank.") is closed."""
        subprocess.run(["xdotool", "search", "--name", "^qInbox$", "windowfocus", "key", "Return"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)

    app = start_window()
    stop = threading.Event()
    stored = [0]
    next_id = [900000]

    def agent():
        while not stop.is_set():
            time.sleep(random.uniform(1, 3))
            next_id[0] += 1
            size = random.choice([2000, 10000, 50000, 100000, 200000])
            action = random.choice(["0", "1", "1", "2", "2", "3", "3"])
            subprocess.run([ctl, "compose", index, str(next_id[0]), "--subject", "Soak %d" % next_id[0],
                            "--action", action, "--options", "Saturday@#@Sunday@#@Any time", "--read", "UNREAD",
                            "--body", "-", "--messages", messages], input=body(size).encode(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            stored[0] += 1
            if random.random() < 0.25:
                subprocess.run([ctl, "ini", "delete", index, str(next_id[0] - random.randint(1, 5))],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def user():
        last_answer = time.monotonic()
        while not stop.is_set():
            time.sleep(random.uniform(1.5, 3))
            try:
                keys(random.choice(["Down", "Up", "Down", "Home"]))
                if time.monotonic() - last_answer > 15:
                    last_answer = time.monotonic()
                    choice = random.random()
                    if choice < 0.6:
                        # A click on the options (picks the one under the pointer) or into the reply
                        # box below the body; type, and send.
                        keys()
                        subprocess.run(["xdotool", "search", "--sync", "--name", "Murmuro - Inbox", "windowfocus",
                                        "--sync", "mousemove", "--window", "%1", "400", "335", "click", "1", "key",
                                        "--delay", "60", "space", "o", "k", "ctrl+Return"], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, timeout=20)
                    else:
                        # Check the message; back from the list past select-all to Delete, or on to
                        # Save, and press it.
                        keys("space", "shift+Tab", "shift+Tab", *(["shift+Tab"] if choice < 0.8 else []), "space")
                    time.sleep(1)
                    close_boxes()
            except subprocess.TimeoutExpired:
                pass

    threads = [threading.Thread(target=agent), threading.Thread(target=user)]
    for t in threads:
        t.start()
    start = time.monotonic()
    samples = []
    mood = 0
    with open(os.path.join(OUT, "soak.csv"), "w") as csv:
        csv.write("seconds,rss_mb,data_center,stored\n")
        while time.monotonic() - start < MINUTES * 60 and app.poll() is None:
            time.sleep(10)
            elapsed = time.monotonic() - start
            if int(elapsed // 120) != mood:
                mood = int(elapsed // 120)
                center.become(mood)
            samples.append((elapsed, rss(app.pid)))
            csv.write("%.0f,%.1f,%s,%d\n" % (elapsed, samples[-1][1], center.mood, stored[0]))
            csv.flush()
    stop.set()
    for t in threads:
        t.join()
    # Idle for a minute: what the window keeps when nothing happens.
    center.become(0)
    time.sleep(60)
    idle = rss(app.pid)
    app.send_signal(signal.SIGTERM)
    app.wait(timeout=30)
    # The log of the soak's window, before the fresh one starts the day's log anew.
    log_dir = os.path.join(demo, "install/ApplicationLog/qKMXLog")
    log = open(os.path.join(log_dir, os.listdir(log_dir)[0]), "rb").read().decode("utf-8", "replace")
    open(os.path.join(OUT, "soak-window.log"), "w").write(log)
    said = lambda text: log.count(text)
    fresh_app = start_window()
    time.sleep(20)
    fresh = rss(fresh_app.pid)
    fresh_app.send_signal(signal.SIGTERM)
    fresh_app.wait(timeout=30)
    center.stop()
    xvfb.terminate()
    xvfb.wait()
    listed = subprocess.run([ctl, "ini", "ids", index], capture_output=True, text=True).stdout.strip()
    kept = len(os.listdir(os.path.join(demo, "install/KMXPostLogs")))
    got = len([f for f in os.listdir(received) if f.endswith(".report")])
    peak = max(r for _, r in samples) if samples else -1
    print("soak %.0f min: %d stored, %d left listed in the index, %d reports received, %d kept; the user sent %d "
          "answers, saved %d messages, deleted %d" % (MINUTES, stored[0], len(listed.split(",")) if listed else 0,
                                                       got, kept, said("In cmdOK_Click"), said("MSG : Saved the message::"),
                                                       said("MSG : Delete the message::")))
    print("window memory: first sample %.1f MB, peak %.1f MB, idle after the load %.1f MB; a fresh window on the "
          "same inbox %.1f MB (ratio %.2f)" % (samples[0][1] if samples else -1, peak, idle, fresh,
                                                idle / fresh if fresh > 0 else 0))
    print("samples in %s" % os.path.join(OUT, "soak.csv"))
    if os.environ.get("SOAK_KEEP"):
        print("installation kept in %s" % demo)
    else:
        shutil.rmtree(demo, ignore_errors=True)


if __name__ == "__main__":
    main()
