# SPDX-License-Identifier: MIT
"""A one-line progress bar on standard error, drawn only when it is a terminal."""

import sys


class Progress:
    def __init__(self, total, label, enabled=None, stream=None):
        self.stream = stream or sys.stderr
        self.total = max(int(total), 0)
        self.label = label
        self.done = 0
        if enabled is None:
            enabled = hasattr(self.stream, "isatty") and self.stream.isatty()
        self.enabled = bool(enabled) and self.total > 0

    def step(self, count=1):
        self.done += count
        if self.enabled:
            width = 30
            filled = width * self.done // self.total
            self.stream.write(f"\r{self.label} [{'#' * filled}{'.' * (width - filled)}] "
                              f"{self.done}/{self.total}")
            self.stream.flush()

    def close(self):
        if self.enabled:
            self.stream.write("\r" + " " * (len(self.label) + 50) + "\r")
            self.stream.flush()
