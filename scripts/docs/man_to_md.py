#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the tarnel program's reference, in Markdown, from its man page.

The man page is what `tarnel --write-man-page` writes from the program's own
command-line definitions (tools/tarnel/commands/man_page.cpp); this converts
that page, so the manual and `man tarnel` say the same.  Only the roff the
page uses is read: .TH .SH .SS .TP .PP .RS .RE .nf .fi .B .I .BR .IR .br .nh
.ad and the fonts \\fB \\fI \\fR, \\- \\e \\& \\(mu.

Usage: man_to_md.py PAGE.1 OUTPUT.md (appends to OUTPUT.md)
"""

import re
import sys
from pathlib import Path


def markdown_escape(text):
    return re.sub(r"([\\`*_<>\[\]#|])", r"\\\1", text)


def inline(text, code=False):
    """Roff text with its font changes, as Markdown (or plain text for code)."""
    text = text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "").replace("\\(mu", "×")
    if code:
        return re.sub(r"\\f[BIR]", "", text)
    out, font = [], "R"
    for piece in re.split(r"(\\f[BIR])", text):
        if re.fullmatch(r"\\f[BIR]", piece):
            font = piece[-1]
            continue
        if not piece:
            continue
        if font == "B":
            out.append(f"**{markdown_escape(piece)}**")
        elif font == "I":
            out.append(f"*{markdown_escape(piece)}*")
        else:
            out.append(markdown_escape(piece))
    return "".join(out)


def alternate(words, fonts):
    """.BR / .IR: words in alternating fonts, joined without spaces."""
    parts = re.findall(r'"[^"]*"|\S+', words)
    out = []
    for k, word in enumerate(parts):
        word = word.strip('"')
        out.append(f"\\f{fonts[k % 2]}{word}\\fR")
    return "".join(out)


def convert(page):
    out, paragraph, term, code, in_code = [], [], None, [], False

    def flush():
        nonlocal paragraph, term
        text = " ".join(p for p in paragraph if p).strip()
        if term is not None:
            out.append(term)
            out.append(": " + text if text else ": ")
            out.append("")
        elif text:
            out.append(text)
            out.append("")
        paragraph, term = [], None

    tag_next = False
    for line in page.splitlines():
        if line.startswith('.\\"'):
            continue  # a comment of the page's own
        if in_code:
            if line.startswith(".fi"):
                out += ["```sh", *code, "```", ""]
                code, in_code = [], False
            else:
                code.append(inline(line, code=True))
            continue
        if tag_next:
            term = inline(line[3:] if line.startswith(".B ") else line) if not line.startswith(".BR ") \
                else inline(alternate(line[4:], "BR"))
            if line.startswith(".B "):
                term = f"**{markdown_escape(inline(line[3:], code=True))}**"
            tag_next = False
            continue
        macro = line.split(" ", 1)
        name, rest = macro[0], macro[1] if len(macro) > 1 else ""
        if name in (".TH", ".nh", ".ad", ".RS", ".RE"):
            continue
        if name == ".SH":
            flush()
            out += [f"## {rest.strip().capitalize()}", ""]
        elif name == ".SS":
            flush()
            out += [f"### {rest.strip()}", ""]
        elif name == ".TP":
            flush()
            tag_next = True
        elif name == ".PP":
            flush()
        elif name == ".nf":
            flush()
            in_code = True
        elif name == ".br":
            if paragraph:
                paragraph[-1] += "  \n"
        elif name == ".B":
            paragraph.append(f"**{markdown_escape(inline(rest, code=True))}**")
        elif name == ".I":
            paragraph.append(f"*{markdown_escape(inline(rest, code=True))}*")
        elif name == ".BR":
            paragraph.append(inline(alternate(rest, "BR")))
        elif name == ".IR":
            paragraph.append(inline(alternate(rest, "IR")))
        elif name.startswith("."):
            raise SystemExit(f"man_to_md.py: roff request {name!r} is not handled")
        else:
            paragraph.append(inline(line))
    flush()
    text = "\n".join(out)
    return re.sub(r"  \n ", "  \n", text)


def main(argv):
    page = Path(argv[1]).read_text(encoding="utf-8")
    output = Path(argv[2])
    existing = output.read_text(encoding="utf-8") if output.exists() else ""
    output.write_text(existing.rstrip("\n") + "\n\n" + convert(page) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
