#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the links of the Markdown pages as a reader of the repository
follows them: every relative link leads to a file or folder that exists, and
a #fragment to a heading of that page (GitHub's anchors: lower case,
punctuation dropped, spaces as hyphens).  Links into the network are not
followed.  A page of docs/ that docs/index.md does not link is named, not
failed: the built manual's navigation lists every page anyway.

Usage: check_links.py ROOT   (checks README.md, CHANGELOG.md, SECURITY.md, docs/*.md)
"""

import re
import sys
from pathlib import Path

LINK = re.compile(r"(?<!\!)\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
IMAGE = re.compile(r"!\[[^\]]*\]\(\s*([^)\s]+)")
HTML_LINK = re.compile(r"<(?:a|img)\s[^>]*(?:href|src)=\"([^\"]+)\"")
FENCE = re.compile(r"^\s*(`{3,}|~{3,})")


def prose(text):
    """The page without its fenced blocks and inline code."""
    out, fence = [], None
    for line in text.splitlines():
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            out.append("")
            continue
        if match:
            fence = match.group(1)
            out.append("")
            continue
        out.append(re.sub(r"`[^`]*`", "``", line))
    return "\n".join(out)


def anchor(heading):
    text = re.sub(r"`([^`]*)`", r"\1", heading.strip().lower())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    found = set()
    for line in prose(path.read_text(encoding="utf-8")).splitlines():
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if heading:
            found.add(anchor(heading.group(1)))
        label = re.match(r"^\((\S+)\)=\s*$", line)
        if label:
            found.add(label.group(1))
    return found


def check(page, root):
    failures = []
    text = prose(page.read_text(encoding="utf-8"))
    targets = LINK.findall(text) + IMAGE.findall(text) + HTML_LINK.findall(text)
    for target in targets:
        if re.match(r"^[a-z][a-z0-9+.-]*:", target):
            continue
        path, _, fragment = target.partition("#")
        resolved = (page.parent / path).resolve() if path else page
        where = f"{page.relative_to(root)}: ({target})"
        if not resolved.exists():
            failures.append(f"{where}: no such file")
        elif root.resolve() not in resolved.parents and resolved != root.resolve():
            failures.append(f"{where}: leads outside the repository")
        elif fragment and resolved.suffix == ".md" and fragment not in anchors(resolved):
            failures.append(f"{where}: no heading with the anchor #{fragment}")
    return failures, len(targets)


def main(argv):
    root = Path(argv[1]).resolve()
    pages = [root / name for name in ("README.md", "CHANGELOG.md", "SECURITY.md")]
    pages = [p for p in pages if p.exists()] + sorted((root / "docs").glob("*.md"))
    failures, links = [], 0
    for page in pages:
        found, count = check(page, root)
        failures += found
        links += count
    index = root / "docs/index.md"
    if index.exists():
        listed = {Path(t.partition("#")[0]).name for t in LINK.findall(prose(index.read_text()))}
        for page in sorted((root / "docs").glob("*.md")):
            if page.name != "index.md" and page.name not in listed:
                print(f"note: docs/{page.name} is not listed in docs/index.md (the built manual's "
                      "navigation lists it)")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(pages)} pages, {links} links: {'ok' if not failures else f'{len(failures)} broken'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
