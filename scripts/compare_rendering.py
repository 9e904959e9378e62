#!/usr/bin/python3
"""Browser and HTML view side by side, with figures a regression would move.

For every sample notice (tests/data/html-samples/*.html), public e-mail template
(tests/data/html-samples/realworld/*.html) and minimal case where the view and a browser parted ways
(tests/data/html-samples/cases/*.html, each saying in its first comment what differed), at each width: remote resources are blanked on both
sides (remote pictures become a transparent pixel at their given size, remote style sheets and fonts
go), headless Chromium renders the page, htmlshot renders it as the window shows it once idle, and
both are compared:
  height   content height of the view / the browser's (the page's background trimmed off below)
  regions  large areas of one colour (bands, cards, buttons) found in the browser's picture that the
           view has in the same colour within 20 px of the same place, of all such areas (the view's
           looked for on the 8-pixel grid at four offsets)
  diff     mean absolute difference of the two pictures blurred over 8 px (0-255, grey)
  words lost  words the browser shows that the view's text lacks (case aside), of all it shows
A picture of each pair (browser left, view right) is written to docs/rendering/.

usage: scripts/compare_rendering.py BUILD_FOLDER [WIDTH...]   (default widths 580 800)
Both render in a window 8000 pixels tall, so that below the content each shows the page's
own background as far as the other does (a band at the foot of a message is not taken for page).
"""
import collections, glob, html, os, re, subprocess, sys, tempfile

import numpy as np
from PIL import Image, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release"))
WIDTHS = [int(w) for w in sys.argv[2:]] or [580, 800]
OUT = os.path.join(ROOT, "docs/rendering")
BLANK = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"
CELL = 8
# The view's areas are looked for on the grid at four offsets: an area whose edges fall mid-cell on
# one grid (a 36-pixel button 4 pixels lower than the browser's) may be too small to count on it.
PHASES = [(0, 0), (CELL // 2, 0), (0, CELL // 2), (CELL // 2, CELL // 2)]
WINDOW = 8000


def blanked(html):
    html = re.sub(r'(<img\b[^>]*?\bsrc\s*=\s*)(["\'])\s*(?:https?:)?//[^"\']*\2', r'\1"' + BLANK + '"', html, flags=re.I)
    html = re.sub(r'<link\b[^>]*>', '', html, flags=re.I)
    html = re.sub(r'@import\s+[^;]+;', '', html, flags=re.I)
    html = re.sub(r'url\(\s*["\']?(?:https?:)?//[^)]*\)', 'none', html, flags=re.I)
    return html


def content(image):
    """The picture without the rows below the content that only repeat the bottom row's colour."""
    a = np.asarray(image.convert("RGB")).astype(np.int16)
    bottom = a[-1]
    rows = np.where(np.abs(a - bottom).max(axis=(1, 2)) > 8)[0]
    height = int(rows[-1]) + 1 if len(rows) else 1
    return image.crop((0, 0, image.width, max(height, 1)))


def regions(image, phase=(0, 0)):
    """Areas of one colour of at least 40 x 20 pixels, as (colour, box) on a grid of 8-pixel cells
    starting at phase (x, y)."""
    a = np.asarray(image.convert("RGB")).astype(np.int16)[phase[1]:, phase[0]:]
    h, w = a.shape[0] // CELL, a.shape[1] // CELL
    a = a[: h * CELL, : w * CELL].reshape(h, CELL, w, CELL, 3)
    mean = a.mean(axis=(1, 3))
    flat = (a.max(axis=(1, 3)) - a.min(axis=(1, 3))).max(axis=2) <= 6
    seen = np.zeros((h, w), bool)
    found = []
    for y in range(h):
        for x in range(w):
            if seen[y, x] or not flat[y, x]:
                continue
            colour = mean[y, x]
            stack, cells = [(y, x)], []
            seen[y, x] = True
            while stack:
                cy, cx = stack.pop()
                cells.append((cy, cx))
                for ny, nx in ((cy + 1, cx), (cy - 1, cx), (cy, cx + 1), (cy, cx - 1)):
                    if 0 <= ny < h and 0 <= nx < w and not seen[ny, nx] and flat[ny, nx] and \
                            np.abs(mean[ny, nx] - colour).max() <= 6:
                        seen[ny, nx] = True
                        stack.append((ny, nx))
            ys, xs = [c[0] for c in cells], [c[1] for c in cells]
            box = (min(xs) * CELL + phase[0], min(ys) * CELL + phase[1],
                   (max(xs) + 1) * CELL + phase[0], (max(ys) + 1) * CELL + phase[1])
            if box[2] - box[0] >= 40 and box[3] - box[1] >= 20 and len(cells) * CELL * CELL >= 1600:
                found.append((colour, box))
    return found


def matched(browser, view, slack=20):
    """Of the browser's coloured areas (the page's own background left out), those the view has too."""
    if not browser:
        return 0, 0
    page = max(browser, key=lambda r: (r[1][2] - r[1][0]) * (r[1][3] - r[1][1]))[0]
    wanted = [r for r in browser if np.abs(r[0] - page).max() > 6]
    hits = 0
    for colour, box in wanted:
        for vcolour, vbox in view:
            if np.abs(vcolour - colour).max() <= 12 and all(abs(a - b) <= slack for a, b in zip(box, vbox)):
                hits += 1
                break
    return hits, len(wanted)


# Run in the browser: the text of every text node it shows (boxes of some size, not clipped away by an
# ancestor's overflow, no ancestor fully transparent, its parent visible), a line per block and
# per line break.
SHOWN_TEXT = """<script>(function () {
  function block(n) {
    for (var e = n.parentElement; e; e = e.parentElement)
      if (getComputedStyle(e).display.indexOf('inline') !== 0) return e;
    return null;
  }
  function shown(n) {
    var range = document.createRange();
    range.selectNodeContents(n);
    var boxes = Array.prototype.filter.call(range.getClientRects(), function (q) { return q.width > 0 && q.height > 0; });
    if (!boxes.length || getComputedStyle(n.parentElement).visibility !== 'visible') return false;
    for (var e = n.parentElement; e; e = e.parentElement) {
      var s = getComputedStyle(e);
      if (parseFloat(s.opacity) === 0) return false;
      if (s.overflow !== 'visible') {
        var b = e.getBoundingClientRect();
        if (!boxes.some(function (q) { return q.right > b.left && q.left < b.right && q.bottom > b.top && q.top < b.bottom; }))
          return false;
      }
    }
    return true;
  }
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  var out = '', last = null, n;
  while ((n = walker.nextNode())) {
    if (n.nodeType === 1) {
      if (n.tagName === 'BR') last = n;
      continue;
    }
    if (!shown(n)) continue;
    var b = block(n);
    out += (last && b !== last ? '\\n' : '') + n.data;
    last = b;
  }
  document.documentElement.setAttribute('data-shown-text', out);
})();</script>"""


def browser_text(page, width):
    """The text the browser shows, read back from its DOM."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    probe = page + ".text.html"
    with open(probe, "w", encoding="utf-8") as f:
        f.write(text + SHOWN_TEXT)
    dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                          "--window-size=%d,%d" % (width, WINDOW), "--dump-dom", "file://" + probe],
                         capture_output=True, text=True, timeout=120).stdout
    found = re.search(r'data-shown-text="([^"]*)"', dom)
    return html.unescape(found.group(1)) if found else ""


def words(text):
    return collections.Counter(w.casefold() for w in re.findall(r"\w+", text))


def missing_words(browser, view):
    """Of the words the browser shows, how many the view does not (case aside: text-transform)."""
    b, v = words(browser), words(view)
    return sum((b - v).values()), sum(b.values())


def blurred_difference(a, b):
    height = min(a.height, b.height)
    a = a.crop((0, 0, a.width, height)).convert("L").filter(ImageFilter.BoxBlur(8))
    b = b.crop((0, 0, a.width, height)).convert("L").filter(ImageFilter.BoxBlur(8))
    return float(np.abs(np.asarray(a, np.int16) - np.asarray(b, np.int16)).mean())


def main():
    samples = sorted(glob.glob(os.path.join(ROOT, "tests/data/html-samples/*.html"))) + \
              sorted(glob.glob(os.path.join(ROOT, "tests/data/html-samples/realworld/*.html"))) + \
              sorted(glob.glob(os.path.join(ROOT, "tests/data/html-samples/cases/*.html")))
    only = os.environ.get("COMPARE_ONLY")  # a part of the samples' paths, to compare those alone
    if only:
        samples = [s for s in samples if only in os.path.relpath(s, os.path.join(ROOT, "tests/data/html-samples"))]
    os.makedirs(OUT, exist_ok=True)
    print("%-42s %5s %7s %8s %6s %10s" % ("sample", "width", "height", "regions", "diff", "words lost"))
    with tempfile.TemporaryDirectory() as tmp:
        for path in samples:
            name = os.path.splitext(os.path.basename(path))[0]
            page = os.path.join(tmp, name + ".html")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = blanked(f.read())
            with open(page, "w", encoding="utf-8") as f:
                f.write(text)
            for width in WIDTHS:
                shot_b, shot_v = os.path.join(tmp, "b.png"), os.path.join(tmp, "v.png")
                subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                "--window-size=%d,%d" % (width, WINDOW), "--screenshot=" + shot_b, "file://" + page],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                text_v = os.path.join(tmp, "v.txt")
                subprocess.run([os.path.join(BUILD, "tools/htmlshot"), page, shot_v, str(width), str(WINDOW)],
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen", HTMLSHOT_TEXT=text_v),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                browser, view = content(Image.open(shot_b)), content(Image.open(shot_v))
                hits, wanted = matched(regions(browser), [r for phase in PHASES for r in regions(view, phase)])
                diff = blurred_difference(browser, view)
                with open(text_v, encoding="utf-8", errors="replace") as f:
                    lost, total = missing_words(browser_text(page, width), f.read())
                print("%-42s %5d %7.2f %4d/%-3d %6.1f %5d/%-4d" % (name, width, view.height / browser.height, hits, wanted,
                                                               diff, lost, total))
                pair = Image.new("RGB", (2 * width + 6, max(browser.height, view.height)), (136, 136, 136))
                pair.paste(browser.convert("RGB"), (0, 0))
                pair.paste(view.convert("RGB"), (width + 6, 0))
                pair = pair.resize((pair.width // 2, pair.height // 2))
                pair.save(os.path.join(OUT, "%s-%d.png" % (name, width)), optimize=True)


main()
