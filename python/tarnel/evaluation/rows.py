# SPDX-License-Identifier: MIT
"""Batch rows for an evaluation: read from jsonl, or measured from a set.

A row is a dict with the fields of a `tarnel batch --format jsonl` row
(JSON null, a NaN or infinity, stays None here).  A set is a jsonl file of
such rows, a manifest CSV or a folder; the last two are measured by
`tarnel.batch`, with the program's pairing rules.
"""

import json
import math
import os

LIVE = "live"
FAKE = "fake"
UNSPECIFIED_SPECIES = "unspecified"


def is_jsonl_file(path):
    """True when the file's first non-blank character opens a JSON object."""
    if not os.path.isfile(path):
        return False
    with open(path, "rb") as handle:
        for line in handle:
            text = line.strip()
            if text:
                return text.startswith(b"{")
    return False


class IncompleteRows(ValueError):
    """A rows file marked incomplete by an interrupted `tarnel batch`."""


def read_jsonl(path, partial=False):
    """Rows of a jsonl file (blank lines skipped).

    A batch stopped before its end writes a last line {"incomplete": true,
    "interrupted": "interrupted after N of M pairs"}: such a file is refused
    (IncompleteRows) unless partial is true, when its rows are taken."""
    rows = []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            if not line.strip():
                continue
            try:
                row = json.loads(line)
            except json.JSONDecodeError as error:
                raise ValueError(f"{path}:{number}: not a JSON row ({error.msg})") from None
            if not isinstance(row, dict):
                raise ValueError(f"{path}:{number}: not a JSON object")
            if row.get("incomplete") is True:
                if partial:
                    continue
                raise IncompleteRows(f"{path}: the rows are incomplete ("
                                     f"{row.get('interrupted') or 'the batch was interrupted'}); "
                                     "take them as a partial set with --partial")
            rows.append(row)
    return rows


def _json_null(value):
    """The JSON form of a row value: non-finite floats as None."""
    if isinstance(value, float) and not math.isfinite(value):
        return None
    return value


# The measuring options of tarnel.batch and the report's flags for them.
MEASURE_OPTIONS = {"pair_by": "--pair-by", "label": "--label", "min_fiq": "--min-fiq",
                   "threshold_set": "--set", "layout": "--layout", "columns": "--columns"}


def _measure(path, jobs, client, centre, progress, options):
    import tarnel

    kwargs = {"jobs": jobs, "progress": progress, **options}
    if centre is not None:
        kwargs["centre"] = tuple(centre)
    return [row.as_dict() for row in tarnel.batch(path, client, **kwargs)]


def load_rows(source, *, jobs=None, client=None, centre=None, progress=False, pair_by=None,
              label=None, min_fiq=None, threshold_set=None, partial=False, layout=None,
              columns=None):
    """Rows of a set: a jsonl rows file, a manifest CSV or a folder.

    client (a dask.distributed.Client), jobs, pair_by ("REF,PROBE"), label
    (for pairs without one), min_fiq and threshold_set go to tarnel.batch;
    centre is (x, y).  A jsonl file is read as it is: these options are then
    refused.
    partial: take a rows file that an interrupted batch marked incomplete.
    """
    source = os.fspath(source)
    if not os.path.exists(source):
        raise FileNotFoundError(f"{source}: no such file or folder")
    options = {name: value for name, value in (("pair_by", pair_by), ("label", label),
                                               ("min_fiq", min_fiq),
                                               ("threshold_set", threshold_set),
                                               ("layout", layout), ("columns", columns))
               if value is not None}
    if is_jsonl_file(source):
        given = [MEASURE_OPTIONS[name] for name in options] + (["--centre"] if centre else [])
        if given:
            raise ValueError(f"{source} holds measured rows: {', '.join(given)} cannot be "
                             "applied to them (measure the manifest or folder instead)")
        return read_jsonl(source, partial)
    rows = _measure(source, jobs, client, centre, progress, options)
    return [{k: _json_null(v) for k, v in row.items()} for row in rows]


_LABEL_WORDS = {"live": LIVE, "bonafide": LIVE, "bonafidepresentation": LIVE, "fake": FAKE,
                "attack": FAKE, "attackpresentation": FAKE}


def label_of(row):
    """'live', 'fake' or '' (unlabelled); 'fake:<species>', 'bona fide' and 'attack'
    (the program's words) count too."""
    word = (row.get("label") or "").split(":", 1)[0]
    label = _LABEL_WORDS.get("".join(c for c in word.lower() if c not in " \t_-"), "")
    return label if label == FAKE or ":" not in (row.get("label") or "") else ""


def species_of(row):
    """The attack species of a fake row ('unspecified' when none is given); '' otherwise."""
    if label_of(row) != FAKE:
        return ""
    species = row.get("species") or ""
    if not species.strip():
        label = row.get("label") or ""
        species = label.split(":", 1)[1] if ":" in label else ""
    # As the program counts species: without case, surrounding or repeated spaces.
    return " ".join(species.lower().split()) or UNSPECIFIED_SPECIES


def is_measured(row):
    """True for a row whose pair was loaded and measured."""
    return row.get("status", "ok") == "ok"


def is_flagged(row):
    """True for a measured row that carries warnings."""
    return is_measured(row) and bool(row.get("warnings"))


def as_float(value):
    """A row value as float; None (JSON null) as NaN."""
    return math.nan if value is None else float(value)
