#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the C API reference, in Markdown, from the public headers' comments.

The headers are the one source: each declaration is shown as it is written,
with the comment above it as its text.  A header is read in groups of lines
separated by blank lines; a group is a comment and the declarations that
follow it.  Groups that are only preprocessor plumbing (include guards, the
export and noexcept macros, extern "C") are left out.

Usage: c_api.py OUTPUT.md HEADER [HEADER ...]
"""

import re
import sys
from pathlib import Path

PARTS = ("Computes", "Writes", "Returns", "Refuses", "Requires")
SECTION = re.compile(r"^/\* -+ (.*?) -+ \*/$")
FUNCTION = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
PLUMBING = re.compile(r"^#\s*(ifndef|ifdef|if|elif|else|endif|include)\b|^extern \"C\"|^}$|"
                      r"^#\s*define\s+\w+_H\b|_API\b.*__|_NOEXCEPT\s*$")


def escape(text):
    """Text that Markdown shows as written."""
    return re.sub(r"([\\`*_<>\[\]#|])", r"\\\1", text)


def comment_lines(block):
    """The text lines of a /* ... */ comment, without the frame."""
    lines = []
    for line in block:
        line = line.rstrip()
        if "SPDX-License-Identifier" in line:
            continue
        line = re.sub(r"^\s*/\*+ ?", "", line)
        line = re.sub(r"\s*\*+/$", "", line)
        line = re.sub(r"^\s*\* ?", "", line)
        lines.append(line)
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def paragraphs(lines):
    out, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line.strip())
        elif current:
            out.append(escape(" ".join(current)))
            current = []
    return out


def function_text(lines):
    """The five-part comment of a function: its summary and a list of parts."""
    summary, parts = [], []
    for line in lines:
        match = re.match(r"^\s+(%s)\s+(.*)$" % "|".join(PARTS), line)
        if match:
            parts.append([match.group(1), match.group(2).strip()])
        elif parts:
            parts[-1][1] += " " + line.strip()
        else:
            summary.append(line)
    text = paragraphs(summary)
    if summary and " - " in summary[0]:
        first = " ".join(s.strip() for s in summary).split(" - ", 1)[1]
        text = [escape(first[:1].upper() + first[1:])]
    if parts:
        text.append("\n".join(f"- **{name}** {escape(body)}" for name, body in parts))
    return text


def split_groups(source):
    """(comment lines, code lines) pairs and section titles, in order."""
    items, comment, code, in_comment = [], [], [], False
    for raw in source.splitlines():
        line = raw.rstrip()
        section = SECTION.match(line.strip())
        if section:
            items.append(("section", section.group(1)))
            continue
        if in_comment:
            comment.append(line)
            in_comment = "*/" not in line
            continue
        if not line.strip():
            if comment or code:
                items.append(("group", (comment_lines(comment) if comment else [], code)))
            comment, code = [], []
            continue
        if line.lstrip().startswith("/*") and not code:
            comment.append(line)
            in_comment = "*/" not in line
            continue
        code.append(line)
    if comment or code:
        items.append(("group", (comment_lines(comment) if comment else [], code)))
    return items


def is_plumbing(code):
    meaningful = [c for c in code if not PLUMBING.search(c.strip()) and not
                  re.match(r"^#\s*define\s+\w+_(API|NOEXCEPT)\b", c.strip())]
    return not meaningful


def render(header, title):
    source = header.read_text(encoding="utf-8")
    items = split_groups(source)
    out = [f"## {title}", ""]
    first, in_section = True, False
    for kind, value in items:
        if kind == "section":
            out += [f"### {value}", ""]
            in_section = True
            continue
        comment, code = value
        if first and comment and (not code or is_plumbing(code)):
            first = False
            # The header's overview, laid out by hand: shown as it is.
            out += ["```text", *comment, "```", ""]
            continue
        first = False
        if not code:
            out += [*paragraphs(comment), ""]
            continue
        if is_plumbing(code) and not comment:
            continue
        if is_plumbing(code) and all(re.match(r"^#", c.strip()) for c in code):
            continue
        joined = " ".join(code)
        name = None
        if "_API" in joined:
            name = FUNCTION.search(joined.split("_API", 1)[1]).group(1)
        else:
            struct = re.search(r"}\s*(\w+);\s*$", joined) or \
                re.match(r"^typedef struct (\w+) \w+;$", joined) or \
                re.match(r"^struct (\w+);$", joined)
            if struct:
                name = struct.group(1)
        text = function_text(comment) if "_API" in joined else paragraphs(comment)
        if name and not in_section:
            out += ["### Types and functions", ""]
            in_section = True
        if name:
            out += [f"#### {name}", "", "```c", *code, "```", ""]
            out += [t + "\n" for t in text]
        else:
            out += [t + "\n" for t in text]
            out += ["```c", *code, "```", ""]
    return "\n".join(out)


def missing_names(source, page):
    """Functions, types and macros the header declares that the page lacks."""
    names = set(re.findall(r"_API\b[^;(]*?\b(\w+)\s*\(", source))
    names |= set(re.findall(r"^#\s*define\s+(\w+)", source, re.M))
    names |= set(re.findall(r"}\s*(\w+);", source))
    names = {n for n in names if not re.search(r"^__|_H$|_API$|_NOEXCEPT$", n)}
    return sorted(n for n in names if not re.search(r"\b%s\b" % re.escape(n), page))


def main(argv):
    output = Path(argv[1])
    pages = []
    for header in argv[2:]:
        path = Path(header)
        pages.append(render(path, f"`{path.name}`"))
        lost = missing_names(path.read_text(encoding="utf-8"), pages[-1])
        if lost:
            raise SystemExit(f"c_api.py: {path.name} declares what the reference would leave "
                             f"out: {', '.join(lost)}")
    existing = output.read_text(encoding="utf-8") if output.exists() else ""
    output.write_text(existing.rstrip("\n") + "\n\n" + "\n".join(pages), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
