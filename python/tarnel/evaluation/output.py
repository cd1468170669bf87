# SPDX-License-Identifier: MIT
"""Writing an output file whole or not at all, replacing only a regular file."""

import os
import stat
import sys
import tempfile

STDOUT = "-"


def write_text(path, text):
    """Write text to path through a temporary file in the same folder and a rename.

    A symbolic link is followed (the link itself stays); a path that names
    anything but a regular file (a folder, FIFO, device) is refused; "-" is
    standard output.
    """
    if os.fspath(path) == STDOUT:
        sys.stdout.write(text)
        sys.stdout.flush()
        return
    target = os.path.realpath(path) if os.path.islink(path) else os.fspath(path)
    try:
        mode = os.stat(target).st_mode
    except FileNotFoundError:
        mode = None
    if mode is not None and not stat.S_ISREG(mode):
        raise OSError(f"{path}: not a regular file, left alone")
    folder = os.path.dirname(os.path.abspath(target))
    descriptor, temporary = tempfile.mkstemp(prefix="." + os.path.basename(target) + ".tmp-",
                                             dir=folder)
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as handle:
            handle.write(text)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, target)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise
