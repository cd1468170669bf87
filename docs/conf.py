# SPDX-License-Identifier: MIT
# Sphinx configuration of the libtarnel manual (docs/*.md, read by MyST).
#
# Three pages are completed while they are read, from their one source:
#   c-api.md           the public headers' comments (scripts/docs/c_api.py)
#   tool-reference.md  the man page the program writes (scripts/docs/man_to_md.py)
#   python-api.md      the package's docstrings (autodoc; the built package
#                      must be importable: TARNEL_PYTHON_PATH)
# The build (docs/CMakeLists.txt) sets TARNEL_MAN_PAGE and TARNEL_PYTHON_PATH.
import os
import subprocess
import sys
from pathlib import Path

from docutils import nodes
from sphinx.util.nodes import make_refnode

DOCS = Path(__file__).resolve().parent
ROOT = DOCS.parent

project = "libtarnel"
author = "the libtarnel developers"
copyright = "the libtarnel developers, MIT licence"
version = release = next(
    line.split('"')[1] for line in (ROOT / "include/tarnel.h").read_text().splitlines()
    if line.startswith("#define TARNEL_VERSION_STRING"))

extensions = ["myst_parser", "sphinx.ext.autodoc"]
myst_enable_extensions = ["deflist"]
myst_heading_anchors = 3
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["CMakeLists.txt", "_build"]
html_theme = "alabaster"
html_theme_options = {"nosidebar": False, "page_width": "1240px", "sidebar_width": "260px"}
html_sidebars = {"**": ["about.html", "navigation.html", "searchbox.html"]}
html_show_sourcelink = False
html_copy_source = False
# The manual must not depend on the network: no MathJax, no remote images.
html_static_path = []
autodoc_member_order = "bysource"
# Types from outside the package (NumPy's, the stubs' own aliases) have no
# page here.
nitpick_ignore_regex = [("py:class", r"numpy\..*|Point|Frame|(os\.)?PathLike|Region")]
autodoc_typehints = "signature"

python_path = os.environ.get("TARNEL_PYTHON_PATH")
if python_path:
    sys.path.insert(0, python_path)


def generated(docname):
    """The Markdown appended to a page that is completed from its source."""
    tools = ROOT / "scripts/docs"
    out = Path(os.environ.get("TARNEL_DOCS_SCRATCH", "/tmp")) / f"{docname}.generated.md"
    out.write_text("", encoding="utf-8")
    if docname == "c-api":
        command = [sys.executable, tools / "c_api.py", out, ROOT / "include/tarnel.h",
                   ROOT / "ortova/include/ortova.h"]
    elif docname == "tool-reference":
        page = os.environ.get("TARNEL_MAN_PAGE")
        if not page:
            raise RuntimeError("TARNEL_MAN_PAGE is not set: the program's reference needs its "
                               "man page (tarnel --write-man-page FILE)")
        command = [sys.executable, tools / "man_to_md.py", page, out]
    else:
        return ""
    subprocess.run([str(c) for c in command], check=True)
    return out.read_text(encoding="utf-8")


def complete_page(app, docname, source):
    extra = generated(docname)
    if extra:
        marker = "<!-- generated reference follows -->"
        if marker not in source[0]:
            raise RuntimeError(f"{docname}.md lacks the line {marker}")
        source[0] = source[0].replace(marker, marker + "\n" + extra)


# The repository's own Markdown files that the manual includes as pages.
INCLUDED = {"README.md": "overview", "CHANGELOG.md": "changelog", "SECURITY.md": "security"}


def repository_file(app, env, node, contnode):
    """A link from the manual to a file of the repository outside docs/: to
    a page the manual includes (README.md, CHANGELOG.md, SECURITY.md) it
    leads to that page; to any other file that exists (a header, a script)
    it is shown as its text.  A link to a page or file that does not exist
    stays unresolved and fails the build.  Links of an included file are
    read from the file's own folder as well as from the including page's."""
    target = node.get("reftarget", "")
    if "://" in target or not target:
        return None
    refdoc = node.get("refdoc", env.docname)
    base = (DOCS / env.doc2path(refdoc, base=False)).parent
    for folder in (base, ROOT):
        path = (folder / target.split("#", 1)[0]).resolve()
        if not path.exists() or (ROOT not in path.parents) or DOCS in path.parents:
            continue
        if path.parent == ROOT and path.name in INCLUDED:
            return make_refnode(app.builder, refdoc, INCLUDED[path.name], "", contnode)
        return nodes.literal(contnode.astext(), contnode.astext())
    return None


def plain_docstring(app, what, name, obj, options, lines):
    """The package's docstrings are plain text written for help(), not
    reStructuredText: each is shown as it is written, preformatted."""
    if lines:
        lines[:] = [".. code-block:: text", ""] + ["   " + line for line in lines] + [""]


def skip_tuple_fields(app, what, name, obj, skip, options):
    """A named tuple's fields are in its signature; their own docstrings say
    only which field number they are."""
    if (getattr(obj, "__doc__", None) or "").startswith("Alias for field number"):
        return True
    return None


def setup(app):
    app.connect("autodoc-process-docstring", plain_docstring)
    app.connect("autodoc-skip-member", skip_tuple_fields)
    app.connect("source-read", complete_page)
    app.connect("missing-reference", repository_file)
