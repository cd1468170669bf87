# SPDX-License-Identifier: MIT
"""Export for a laboratory: one CSV row per presentation, with its decision.

Columns: index, reference, probe, presentation (bona fide, attack or
unlabelled), species, subject, then every attr_* attribute of the rows,
status (ok or error), classified (yes: it takes part in APCER and BPCER;
no: failed, unlabelled or a flagged pair left out), decision (accepted,
rejected, or empty when not measured), error_kind (accepted attack,
rejected bona fide, or empty), verdict_hex, lower_ratio, middle_ratio,
warnings (codes joined by ';') and error.  The summary's JSON is described
by docs/evaluation-summary.schema.json.
"""

import csv
import io

from .rows import FAKE, LIVE, label_of, species_of

FIXED = ("index", "reference", "probe", "presentation", "species", "subject")
TAIL = ("status", "classified", "decision", "error_kind", "verdict_hex", "lower_ratio",
        "middle_ratio", "warnings", "error")


def _text(value):
    return "" if value is None else str(value)


def presentations_csv(evaluation):
    rows = evaluation.rows
    attributes = sorted({k for r in rows for k in r if k.startswith("attr_")})
    classified = set(evaluation.classified)
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(FIXED + tuple(attributes) + TAIL)
    for i, row in enumerate(rows):
        label = label_of(row)
        measured = row.get("status", "ok") == "ok"
        accepted = bool(row.get("accepted"))
        wrong = i in classified and accepted == (label == FAKE)
        writer.writerow([
            _text(row.get("index")), _text(row.get("reference")), _text(row.get("probe")),
            {LIVE: "bona fide", FAKE: "attack"}.get(label, "unlabelled"), species_of(row),
            _text(row.get("subject")), *(_text(row.get(a)) for a in attributes),
            "ok" if measured else "error", "yes" if i in classified else "no",
            ("accepted" if accepted else "rejected") if measured else "",
            ("accepted attack" if label == FAKE else "rejected bona fide") if wrong else "",
            _text(row.get("verdict_hex")), _text(row.get("lower_ratio")),
            _text(row.get("middle_ratio")), ";".join(row.get("warnings") or []),
            _text(row.get("error"))])
    return buffer.getvalue()
