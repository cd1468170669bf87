# SPDX-License-Identifier: MIT
"""tarnel.watch: the rows of ``tarnel watch`` as pairs arrive (see docs/watch.md)."""

import os
from typing import Any, Iterator, Optional, Tuple, Union

from . import _tarnel
from ._results import BatchRow

# How long one wait in the extension lasts, so that Ctrl-C reaches Python.
_POLL_SECONDS = 0.1


class WatchRow(BatchRow):
    """One row of ``tarnel watch --format jsonl``: a batch row, then when the
    pair's last frame arrived (UTC, ISO 8601) and the milliseconds from then to
    the row."""

    __slots__ = ()

    arrived: str
    latency_ms: float


class Watch(Iterator[WatchRow]):
    """The rows of a watch, as they come; an iterator and a context manager.

    ``close()`` (or leaving the ``with`` block) stops the watcher's thread and
    closes its descriptors; iterating then ends.  Rows end by themselves when a
    stream ends."""

    def __init__(self, handle: Any) -> None:
        self._handle: Optional[Any] = handle

    def __iter__(self) -> "Watch":
        return self

    def __next__(self) -> WatchRow:
        while True:
            handle = self._handle  # close() on another thread may clear it
            if handle is None:
                raise StopIteration
            row = handle.next(_POLL_SECONDS)
            if row is not None:
                return WatchRow(row)
            if handle.ended():
                self.close()

    @property
    def dropped(self) -> int:
        """Pairs dropped so far because the rows were taken more slowly than they came."""
        return 0 if self._handle is None else self._handle.dropped()

    def close(self) -> None:
        handle, self._handle = self._handle, None
        if handle is not None:
            handle.close()

    def __enter__(self) -> "Watch":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


def watch(source: Union[str, bytes, "os.PathLike[str]"], *, existing: bool = False,
          queue: int = 8, framing: str = "auto", pair_by: Optional[str] = None,
          label: Optional[str] = None, centre: Tuple[int, int] = _tarnel.DEFAULT_CENTRE,
          threshold_set: int = 0, size: Tuple[int, int] = _tarnel.FRAME_SIZE,
          min_fiq: Optional[int] = None) -> Watch:
    """Measure pairs as their frames arrive, as ``tarnel watch SOURCE`` does.

    source is a folder (a file counts when closed after writing or renamed
    in), "-" (standard input), a FIFO or a Unix stream socket of raw frames or
    of frames with headers (framing "auto", "raw" or "header").  existing:
    measure a folder's frames present at the start first.  At most queue pairs
    wait to be measured; when the rows are taken more slowly than pairs come,
    the oldest waiting pair is dropped (``Watch.dropped`` counts them).  The
    other arguments are batch's.  Returns a Watch: iterate it for WatchRow
    records; close it, or use it in a ``with`` block, to stop the watch.
    Raises tarnel.InputError when the source cannot be watched, ValueError for
    bad arguments.
    """
    return Watch(_tarnel._Watcher(source, existing, queue, framing, pair_by, label, centre, size,
                                  threshold_set, min_fiq))
