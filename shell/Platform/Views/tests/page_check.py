#!/usr/bin/env python3
"""Checks the pages the view renderer wrote.

  page_check.py parse PAGE     strict XML parse of PAGE; the identifiers and
                               texts listed in PAGE's .expect.json must appear
  page_check.py serve          the parse of each PAGE read from standard
                               input, a line each: its problems on standard
                               error, then 0 (passed) or 1 on standard output
  page_check.py shoot DIR      loads every page under DIR in one headless
                               browser, fails on a load or script problem or
                               a missing identifier or a box drawn elsewhere
                              than the layout put it (PAGE's .frames.json),
                              writes PAGE's .png

Standard library only. The browser is Debian's chromium (scripts/setup --browser).
"""
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET


def expectations(page):
    path = page.with_suffix(".expect.json")
    return json.loads(path.read_text(encoding="utf-8")) if path.exists() else {"ids": [], "texts": []}


def parse(page):
    try:
        root = ET.parse(page).getroot()
    except ET.ParseError as error:
        return [f"{page}: not well-formed: {error}"]
    found_ids = set()
    found_texts = []
    for element in root.iter():
        if "data-id" in element.attrib:
            found_ids.add(element.attrib["data-id"])
        found_texts.extend(element.attrib.values())
        if element.text:
            found_texts.append(element.text)
    expected = expectations(page)
    problems = [f"{page}: identifier {i!r} missing" for i in expected["ids"] if i not in found_ids]
    problems += [f"{page}: text {t!r} not shown verbatim" for t in expected["texts"] if t not in found_texts]
    return problems


class Pipe:
    """The browser's DevTools protocol over --remote-debugging-pipe."""

    def __init__(self, browser_args):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def child_fds():
            # Copies first: a pipe end may already sit on 3 or 4, and dup2
            # onto itself would leave it closed at exec.
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(browser_args, preexec_fn=child_fds,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, name, session, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for index, event in enumerate(self.events):
                if event.get("method") == name and event.get("sessionId") == session:
                    del self.events[index]
                    return event
            self.events.append(self.read())
        raise RuntimeError(f"no {name} within {timeout} s")

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        self.process.wait(timeout=30)


# Each identified box the browser drew, in points from the window's corner,
# scrolled content counted where it lies before scrolling; boxes inside a
# scaled picture are drawn scaled and left out.
DRAWN_BOXES = """JSON.stringify((function(){var w=document.querySelector('.window').getBoundingClientRect();var out={};
document.querySelectorAll('[data-id]').forEach(function(e){if(e.closest('[hidden]')||e.closest('[style*="transform:scale"]'))return;
var id=e.getAttribute('data-id');if(id in out)return;var r=e.getBoundingClientRect();var dx=0,dy=0;
for(var s=e.parentElement;s;s=s.parentElement){if(s.classList&&s.classList.contains('scroll')){dx+=s.scrollLeft;dy+=s.scrollTop}}
out[id]=[r.left-w.left+dx,r.top-w.top+dy,r.width,r.height]});return out})())"""


def misplaced(pipe, session, page):
    frames_path = page.with_suffix(".frames.json")
    if not frames_path.exists():
        return []
    laid = json.loads(frames_path.read_text(encoding="utf-8"))
    counts = {}
    for entry in laid:
        counts[entry[0]] = counts.get(entry[0], 0) + 1
    drawn = json.loads(pipe.call("Runtime.evaluate", session, expression=DRAWN_BOXES, returnByValue=True)["result"]["value"])
    problems = []
    for identifier, *frame in laid:
        if counts[identifier] != 1 or identifier not in drawn:
            continue
        if any(abs(a - b) > 0.5 for a, b in zip(frame, drawn[identifier])):
            problems.append(f"{page}: {identifier!r} laid out at {frame}, drawn at {[round(v, 2) for v in drawn[identifier]]}")
    return problems


def shoot(directory):
    browser = shutil.which("chromium")
    if browser is None:
        return ["chromium is not installed: run scripts/setup --browser"]
    pages = sorted(pathlib.Path(directory).rglob("*.xhtml"))
    problems = []
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as profile:
        pipe = Pipe([browser, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
                     f"--user-data-dir={profile}", "--hide-scrollbars", "about:blank"])
        try:
            target = pipe.call("Target.createTarget", url="about:blank")["targetId"]
            session = pipe.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            pipe.call("Page.enable", session)
            for page in pages:
                problems += parse(page)
                pipe.call("Page.navigate", session, url=page.resolve().as_uri())
                pipe.wait_event("Page.loadEventFired", session)
                report = pipe.call("Runtime.evaluate", session, expression="JSON.stringify(window.velunorPage || null)",
                                   returnByValue=True)["result"].get("value")
                report = json.loads(report) if report else None
                if report is None:
                    problems.append(f"{page}: the page script did not run (a parse error?)")
                    continue
                problems += [f"{page}: {e}" for e in report["errors"]]
                problems += [f"{page}: identifier {i!r} not in the loaded page" for i in expectations(page)["ids"]
                             if i not in report["identifiers"]]
                problems += misplaced(pipe, session, page)
                size = pipe.call("Runtime.evaluate", session, returnByValue=True,
                                 expression="JSON.stringify([document.body.scrollWidth, document.body.scrollHeight])")
                width, height = json.loads(size["result"]["value"])
                pipe.call("Emulation.setDeviceMetricsOverride", session, width=width, height=height,
                          deviceScaleFactor=2, mobile=False)
                shot = pipe.call("Page.captureScreenshot", session, format="png")
                page.with_suffix(".png").write_bytes(base64.b64decode(shot["data"]))
        finally:
            pipe.close()
    print(f"page_check: {len(pages)} pages in {time.monotonic() - started:.1f} s of wall time, one browser")
    return problems


def serve():
    for line in sys.stdin:
        page = pathlib.Path(line.rstrip("\n"))
        try:
            problems = parse(page)
        except (OSError, ValueError) as error:
            problems = [f"{page}: {error}"]
        for problem in problems:
            print(problem, file=sys.stderr)
        sys.stderr.flush()
        sys.stdout.write("1\n" if problems else "0\n")
        sys.stdout.flush()
    return 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "serve":
        return serve()
    if len(sys.argv) != 3 or sys.argv[1] not in ("parse", "shoot"):
        print(__doc__, file=sys.stderr)
        return 2
    problems = parse(pathlib.Path(sys.argv[2])) if sys.argv[1] == "parse" else shoot(sys.argv[2])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
