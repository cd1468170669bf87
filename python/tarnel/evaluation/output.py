# SPDX-License-Identifier: MIT
"""Writing output files whole or not at all, through the program's own writer."""

import os
import sys
from typing import Iterable, Tuple

from .. import _tarnel

STDOUT = "-"


def write_texts(outputs: Iterable[Tuple[str, str]]) -> None:
    """Write each (path, text) as the tarnel program writes its outputs.

    The files go through a temporary file in the same folder, synced and
    renamed onto the target; several files are written all or none.  A link
    is followed only where the kernel would follow it, a file the caller
    could not open for writing is refused, a replaced file keeps its mode
    and owner (docs/safety.md).  "-" is standard output, written after the
    files.  Raises OSError naming the file."""
    outputs = list(outputs)
    files = [(os.fspath(path), text.encode("utf-8")) for path, text in outputs
             if os.fspath(path) != STDOUT]
    _tarnel._write_files(files)
    for path, text in outputs:
        if os.fspath(path) == STDOUT:
            sys.stdout.write(text)
            sys.stdout.flush()


def write_text(path, text: str) -> None:
    """Write one text file, as write_texts does."""
    write_texts([(path, text)])
