# SPDX-License-Identifier: MIT
"""The report of 8 species in headless Chromium, on screen and in its PDF:
every column of the operating-points table inside the page."""

import os
import re
import subprocess
import tempfile

import pytest

from evaluation_helpers import make_row, write_jsonl
from tarnel.evaluation import report_cli

CHROMIUM = "/usr/bin/chromium"
SPECIES = ("gelatin", "silicone cast", "latex", "print", "wood glue", "play-doh", "paper",
           "transparency film")
# The printable width of A4 with the report's 12 mm side margins, in CSS pixels.
A4_PRINT_WIDTH = round((210 - 2 * 12) / 25.4 * 96)

pytestmark = pytest.mark.skipif(not os.access(CHROMIUM, os.X_OK), reason="no chromium")


def _chromium(*arguments):
    with tempfile.TemporaryDirectory(prefix="tarnel-chromium-") as profile:
        command = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", f"--user-data-dir={profile}", *arguments]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        return subprocess.run(command, capture_output=True, text=True, timeout=180, check=False)


def eight_species_rows():
    rows = [make_row(k, "live", lower=0.001 * k) for k in range(1, 61)]
    for s, species in enumerate(SPECIES):
        rows += [make_row(100 * (s + 1) + k, "fake", lower=0.1 + 0.02 * k + 0.003 * s,
                          species=species) for k in range(12)]
    return rows


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    folder = tmp_path_factory.mktemp("eight")
    rows = write_jsonl(folder / "rows.jsonl", eight_species_rows())
    output = folder / "report.html"
    assert report_cli.main([rows, "-o", str(output), "--quiet"]) == 0
    return output


# Measures the right edges of the tables against the page's width, into the title.
MEASURE = """<script>
const width = document.documentElement.clientWidth;
const edges = [...document.querySelectorAll('table')].map(t => [t.id,
  t.getBoundingClientRect().right,
  t.closest('.scroll') ? t.closest('.scroll').getBoundingClientRect().right : null]);
document.title = JSON.stringify({width: width, edges: edges});
</script>"""


def _edges(html_file, width):
    dom = _chromium("--dump-dom", "--hide-scrollbars", f"--window-size={width},1200",
                    html_file.as_uri())
    assert dom.returncode == 0, dom.stderr
    import json
    title = re.search(r"<title>(.*?)</title>", dom.stdout, re.S).group(1)
    return json.loads(title.replace("&quot;", '"'))


def test_every_column_fits_the_printed_page_and_scrolls_on_a_narrow_screen(report, tmp_path):
    text = report.read_text()
    assert text.count("<th class='num'>APCER ") == len(SPECIES)
    # The print rules applied at the printable width of A4.
    printed = tmp_path / "printed.html"
    printed.write_text(text.replace("@media print {", "@media all {").replace(
        "</body>", MEASURE + "</body>"))
    measured = _edges(printed, A4_PRINT_WIDTH)
    edges = dict((name, right) for name, right, _ in measured["edges"])
    assert measured["width"] == A4_PRINT_WIDTH
    assert edges["points-table"] <= A4_PRINT_WIDTH + 0.5, edges  # a border's subpixel
    assert all(right <= A4_PRINT_WIDTH + 0.5 for right in edges.values()), edges
    # On a narrow screen a wide table scrolls inside its frame, not past the page.
    screen = tmp_path / "screen.html"
    screen.write_text(text.replace("</body>", MEASURE + "</body>"))
    for name, right, frame in _edges(screen, 640)["edges"]:
        if name == "points-table":
            assert frame is not None and frame <= 640


def test_the_pdf_shows_the_last_column_inside_the_page(report, tmp_path):
    pdf = tmp_path / "report.pdf"
    done = _chromium(f"--print-to-pdf={pdf}", "--no-pdf-header-footer", report.as_uri())
    assert done.returncode == 0 and pdf.is_file(), done.stderr
    boxes = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True, text=True,
                           check=True).stdout
    page = re.search(r'<page width="([\d.]+)"', boxes)
    width = float(page.group(1))  # A4: 595.28 points
    assert abs(width - 595.28) < 1
    words = re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">'
                       r'([^<]*)</word>', boxes)
    right_margin = width - 12 / 25.4 * 72
    assert max(float(x_max) for _, x_max, _ in words) <= right_margin + 1
    # The last species' column header ("transparency film") is printed.
    assert any(word == "transparency" for *_, word in words)
    picture = tmp_path / "page"
    subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "2", str(pdf), str(picture)],
                   check=True)
    assert any(name.startswith("page") for name in os.listdir(tmp_path))
