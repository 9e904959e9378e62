#!/usr/bin/env python3
"""Hostile inputs through the real program: for each case, a sample agent installation whose one
message carries it, qInbox started on it (on an X display of its own, as desktops run it), and four figures: how long
until the window is up with the body built (the process has been idle for 300 ms), the longest time
the window's thread left the desktop's pings unanswered until then (window_pings.py; a desktop offers
to end a window after about 5 s), its peak memory, and how long it takes to end after SIGTERM. Not part of CI; the figures go into the closing notes of robustness work.

usage: scripts/hostile-bodies.py BUILD_FOLDER [CASE...]
"""
import base64, os, shutil, signal, struct, subprocess, sys, tempfile, threading, time, zlib

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from window_pings import Pinger
from x_display import own_display, rss_peak


def png(width, height):
    """A 1-bit grey picture of that size, a few kilobytes however large it claims to be."""
    row = b"\0" + b"\0" * ((width + 7) // 8)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


def layered(layer3):
    """A body file whose third layer is the given XML, compressed as the agent compresses it."""
    layer2 = b'<kmx><body compressed="zlib">' + base64.b64encode(zlib.compress(layer3, 9)) + b"</body></kmx>"
    return b"<content>" + base64.b64encode(layer2) + b"</content>"


def html_case(html):
    return ("html", html)


CASES = {
    "selector-chain": html_case("<style>p div div div div span{color:red}</style>" + "<div>" * 190 + "<span>x" * 10),
    "rules-x-elements": html_case("<style>" + "p div span{color:red}\n" * 5000 + "</style><p><div>" +
                                  "<span>x</span>" * 20000 + "</div>"),
    "fifo-body": ("fifo", None),
    "nested-tables-2MB": html_case(("<table><tr><td>" * 8 + "cell" + "</td></tr></table>" * 8) * 14000),
    "attribute-bomb": ("file", layered(b"<m>" + b"<a b=''/>" * 7_400_000 + b"<data>x</data></m>")),
    "element-bomb": ("file", layered(b"<m>" + b"<a/>" * 16_700_000 + b"<data>x</data></m>")),
    "comment-bomb": ("file", layered(b"<m>" + b"<!---->" * 9_600_000 + b"<data>x</data></m>")),
    "picture-bomb": html_case("".join('<img width="100" height="100" src="data:image/png;base64,%s#%d">' %
                                      (base64.b64encode(png(5000, 5000)).decode(), i) for i in range(12))),
    "sparse-index-1GB": ("index", None),
    # Line breaks among floats, and blocks of pictures without text nested deep (quirks mode): the
    # clean-up looks at neighbours and at whole blocks for these. Inline-blocks one in another: the
    # engine lays each out twice per level around it.
    "breaks-and-floats": html_case(('<table align="left"><tr><td></td></tr></table>' * 50 + "<br>" * 50) * 4000),
    "inline-blocks-nested": html_case('<div style="display:inline-block;padding-left:1%"> x ' * 40 + "end"),
    "picture-blocks-nested": html_case(('<div><img src="x.png">' * 190) + "<span></span>" * 150000 + "</div>" * 190),
    # Small floats: the engine looks for each one's place among all before it, and lays them out again
    # and again (400 took hours); 1,000 is the most the clean-up lets through.
    "floats-400": html_case("<div>" + '<div style="float:left;width:3px;height:3px"></div>' * 200 + "</div>" +
                            '<div style="float:left;width:3px;height:3px"></div>' * 200 + "<p>after</p>"),
    "floats-1000": html_case("<div>" + '<div style="float:left;width:3px;height:3px"></div>' * 500 + "</div>" +
                             '<div style="float:left;width:3px;height:3px"></div>' * 500 + "<p>after</p>"),
    # 200,000 short spans: the first screen at once, the rest built when the window is idle.
    "spans-200000": html_case("<p>" + "<span>ab</span> " * 200000 + "</p>"),
    # What the engine keeps in memory: a million words (each word and space an element of its own),
    # and 400,000 pictures (each an element of 1.5 KB).
    "words-1000000": html_case("<p>" + "a " * 1000000 + "</p>"),
    "pictures-400000": html_case("<p>" + "<img>" * 400000 + "</p>"),
    # Kana: the clean-up marks a line break between every two (each mark and piece an element).
    "kana-690000": html_case("<p>" + "\u3042" * 690000 + "</p>"),
    # Arabic words: every line is put in reading order (each shaped once more), and a line without
    # breaks is too long to be.
    "arabic-words-300000": html_case("<p>" + "\u0645\u0631\u062d\u0628\u0627 " * 300000 + "</p>"),
    "arabic-nowrap-20000": html_case('<p style="white-space:nowrap">' + "\u0645\u0631\u062d\u0628\u0627 " * 20000 + "</p>"),
    # Hyphenated words: a break marked after every hyphen.
    "hyphens-300000": html_case("<p>" + "a-b " * 300000 + "</p>"),
    # Text that a style rule generates: 2,000 words before each of 1,000 paragraphs (18 KB of body).
    "generated-content": html_case('<style>p::before{content:"' + "word " * 2000 + '"}</style>' + "<p>x</p>" * 1000),
}


def cpu(pid):
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return None


def run(name, kind, payload):
    demo = tempfile.mkdtemp(prefix="hostile-")
    try:
        subprocess.run(["bash", os.path.join(HERE, "make-demo-installation.sh"), demo, BIN, "http://127.0.0.1:9/"],
                       check=True, stdout=subprocess.DEVNULL)
        inbox = os.path.join(demo, "install/qKMX/MuInbox")
        index = os.path.join(inbox, "qMuInbox_%s.ini" % os.environ.get("USER", subprocess.getoutput("id -un")))
        index = [os.path.join(inbox, f) for f in os.listdir(inbox) if f.endswith(".ini")][0]
        ctl = os.path.join(BIN, "tools/inboxctl")
        for f in os.listdir(os.path.join(inbox, "Messages")):
            os.remove(os.path.join(inbox, "Messages", f))
        os.remove(index)
        body = os.path.join(inbox, "Messages/5000.dat")
        compose = [ctl, "compose", index, "5000", "--subject", name, "--action", "1", "--read", "UNREAD"]
        if kind == "html":
            subprocess.run(compose + ["--body", "-", "--messages", os.path.join(inbox, "Messages")],
                           input=payload.encode(), check=True)
        else:
            subprocess.run(compose, check=True)
            if kind == "file":
                open(body, "wb").write(payload)
            elif kind == "fifo":
                os.mkfifo(body)
            elif kind == "index":
                with open(index, "ab") as f:
                    f.truncate(1 << 30)
        xvfb, display = own_display()
        os.environ["DISPLAY"] = display
        env = dict(os.environ, XDG_CONFIG_DIRS=os.path.join(demo, "xdg"), XDG_RUNTIME_DIR=os.path.join(demo, "runtime"),
                   QT_QPA_PLATFORM="xcb", DISPLAY=display)
        env.pop("ALLUSERSPROFILE", None)
        start = time.monotonic()
        app = subprocess.Popen(["./qInbox"], cwd=os.path.join(demo, "install"), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        up = threading.Event()
        pings = {}
        pinger = threading.Thread(target=lambda: pings.update(zip(("longest", "sent", "answered"),
                                                                   Pinger(app.pid).run(up.is_set))))
        pinger.start()
        # Up: the process has used no CPU for 300 ms (the window is shown and the body built whole).
        last, still_since, ready = cpu(app.pid), time.monotonic(), None
        while time.monotonic() - start < 60 and app.poll() is None:
            time.sleep(0.05)
            now = cpu(app.pid)
            if now != last:
                last, still_since = now, time.monotonic()
            elif time.monotonic() - still_since >= 0.3:
                ready = still_since - start
                break
        up.set()
        pinger.join()
        peak = rss_peak(app.pid)
        asked = time.monotonic()
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(timeout=30)
            ended = time.monotonic() - asked
        except subprocess.TimeoutExpired:
            app.kill()
            ended = None
        log_dir = os.path.join(demo, "install/ApplicationLog/qKMXLog")
        log = open(os.path.join(log_dir, os.listdir(log_dir)[0]), "rb").read().decode("utf-8", "replace")
        lines = [l.split("\t", 1)[-1] for l in log.split("\r\n") if l]
        notes = [l for l in lines if l.startswith("ERR") and ("body" in l or "Index" in l or "not well" in l
                                                                or "load the xml" in l)]
        xvfb.terminate()
        xvfb.wait()
        longest = pings.get("longest")
        print("%-18s up %s  unanswered %s  peak %5d MB  end after SIGTERM %s  last line: %s" % (
            name, "%6.2f s" % ready if ready is not None else " >60 s ",
            "%5.2f s" % longest if longest is not None else "(no window)", peak,
            "%.2f s" % ended if ended is not None else ">30 s", lines[-1] if lines else "(empty log)"))
        for n in sorted(set(notes))[:3]:
            print("%18s   %s" % ("", n[:150]))
    finally:
        shutil.rmtree(demo, ignore_errors=True)


for case in (sys.argv[2:] or CASES):
    run(case, *CASES[case])
