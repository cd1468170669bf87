#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the built manual as a reader's browser shows it.

Every HTML page of the folder is read for its links: each link inside the
manual must lead to a file that exists and, with a #fragment, to an id on
that page.  Then headless Chromium opens every page (through one page that
loads the others in turn in a frame) and reports, for each, how much text it
shows, which images did not load and which style sheets are missing; a page
with no text or with a broken image or style sheet fails.  With
--screenshots DIR it also writes a picture of every page there.

Usage: check_html.py HTML_DIR [--screenshots DIR]
"""

import argparse
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from urllib.parse import unquote, urldefrag, urlparse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links = set(), []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name in ("id", "name"):
            if attrs.get(name):
                self.ids.add(attrs[name])
        for name in ("href", "src"):
            if attrs.get(name) and not (tag == "a" and name == "src"):
                self.links.append((tag, attrs[name]))


def parse(path):
    page = Page()
    page.feed(path.read_text(encoding="utf-8"))
    return page


def check_links(root):
    failures, pages = [], {}
    files = sorted(root.rglob("*.html"))
    for path in files:
        pages[path.resolve()] = parse(path)
    for path, page in pages.items():
        for tag, link in page.links:
            parsed = urlparse(link)
            if parsed.scheme or link.startswith("//"):
                if parsed.scheme in ("http", "https") and tag in ("img", "script", "link"):
                    failures.append(f"{path.name}: loads {link} from the network")
                continue
            target, fragment = urldefrag(link)
            target_path = (path.parent / unquote(target)).resolve() if target else path
            if not target_path.exists():
                failures.append(f"{path.relative_to(root.resolve())}: {tag} {link}: no such file")
            elif fragment and target_path.suffix == ".html":
                ids = pages.get(target_path) or parse(target_path)
                if unquote(fragment) not in ids.ids:
                    failures.append(f"{path.relative_to(root.resolve())}: {link}: no such anchor")
    return files, failures


CHECKER = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<pre id="result">running</pre><iframe id="frame" width="1200" height="900"></iframe>
<script>
const pages = %s;
const results = [];
const frame = document.getElementById("frame");
function next(k) {
  if (k === pages.length) {
    document.getElementById("result").textContent = "RESULT " + JSON.stringify(results);
    frame.remove();
    return;
  }
  frame.onload = () => setTimeout(() => {
    const d = frame.contentDocument;
    const r = {page: pages[k], text: 0, broken_images: [], broken_styles: []};
    if (d && d.body) {
      r.text = d.body.innerText.trim().length;
      for (const img of d.images)
        if (!(img.complete && img.naturalWidth > 0)) r.broken_images.push(img.getAttribute("src"));
      for (const link of d.querySelectorAll('link[rel="stylesheet"]'))
        if (!link.sheet) r.broken_styles.push(link.getAttribute("href"));
    } else {
      r.error = "the page could not be read";
    }
    results.push(r);
    next(k + 1);
  }, 50);
  frame.src = pages[k];
}
next(0);
</script></body></html>
"""


def chromium_command(profile):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        raise SystemExit("check_html.py: chromium is not installed (setup-debian.sh docs)")
    command = [browser, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--hide-scrollbars", "--mute-audio", "--disable-dev-shm-usage",
               f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return command


def browse(root, files, screenshots):
    failures = []
    with tempfile.TemporaryDirectory(prefix="manual-browser-") as scratch:
        scratch = Path(scratch)
        checker = scratch / "check.html"
        checker.write_text(CHECKER % json.dumps([f.resolve().as_uri() for f in files]),
                           encoding="utf-8")
        command = chromium_command(scratch / "profile") + [
            "--allow-file-access-from-files", "--virtual-time-budget=120000", "--dump-dom",
            checker.as_uri()]
        done = subprocess.run(command, capture_output=True, text=True, timeout=300)
        marker = done.stdout.find("RESULT ")
        if marker < 0:
            return [f"chromium gave no result (exit {done.returncode}):\n{done.stderr[-3000:]}"]
        text = html.unescape(done.stdout[marker + 7:].split("</pre>", 1)[0])
        for result in json.loads(text):
            name = Path(unquote(urlparse(result["page"]).path)).relative_to(root.resolve())
            if result.get("error"):
                failures.append(f"{name}: {result['error']}")
            if result["text"] < 40:
                failures.append(f"{name}: blank ({result['text']} characters of text)")
            for image in result["broken_images"]:
                failures.append(f"{name}: the image {image} does not load")
            for style in result["broken_styles"]:
                failures.append(f"{name}: the style sheet {style} does not load")
        if screenshots:
            screenshots.mkdir(parents=True, exist_ok=True)
            for path in files:
                shot = screenshots / (path.relative_to(root).as_posix().replace("/", "_") + ".png")
                subprocess.run(chromium_command(scratch / "profile") + [
                    "--window-size=1280,2400", f"--screenshot={shot}", path.resolve().as_uri()],
                    capture_output=True, timeout=120, check=True)
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("html", type=Path)
    parser.add_argument("--screenshots", type=Path)
    args = parser.parse_args(argv)
    root = args.html.resolve()
    files, failures = check_links(root)
    pages = [f for f in files if f.parent == root]
    if not pages:
        failures.append(f"{root}: no HTML pages")
    else:
        failures += browse(root, pages, args.screenshots)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(pages)} pages opened, {len(files)} HTML files' links checked: "
          f"{'ok' if not failures else f'{len(failures)} problems'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
