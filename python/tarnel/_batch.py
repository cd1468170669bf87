# SPDX-License-Identifier: MIT
"""Batches of pairs, measured by the tarnel program's own code.

The pairing of a manifest or folder, the measurement and the fields of each
row are the tarnel program's (the application layer both are built on,
linked into the extension).  Without a client the whole batch runs on the
program's worker threads inside the extension, without the GIL; on a Dask
cluster this module splits the items into chunks, each measured by a worker
thread's kept state.  Either way the rows come back as columns, and a row's
fields are made only when it is read.
"""

from __future__ import annotations

import os
import sys
import threading
from typing import Any, Iterable, List, Optional, Sequence, Tuple, Union

from . import _tarnel
from ._results import BatchResult, _Segment

# Chunks of a Dask batch: enough per worker thread to balance uneven pairs
# and keep each worker's queue full, few enough that each chunk's round trip
# through the scheduler stays small beside its pairs.
_CHUNKS_PER_WORKER = 4
_MIN_CHUNK = 8
_MAX_CHUNK = 64


# Each worker thread's measuring state (its context and the buffers its
# frames are read into, about 6 MB), kept from chunk to chunk: set up once,
# and no frame-sized block allocated afresh per pair or chunk.
_thread_state = threading.local()


def _measure_chunk(items, centre, size, threshold_set, min_fiq):
    """Runs on a worker: the rows of a chunk as segments of columns, in its order."""
    settings = (tuple(centre), tuple(size), threshold_set, min_fiq)
    if getattr(_thread_state, "settings", None) != settings:
        _thread_state.worker = _tarnel._BatchWorker(*settings)
        _thread_state.settings = settings
    return _thread_state.worker.measure(items)


def _items_of(pairs: Any, pair_by: Optional[str], label: Optional[str], layout: Optional[str],
              columns: Optional[str]) -> List[tuple]:
    if isinstance(pairs, (str, bytes, os.PathLike)):
        return _tarnel._read_pairs(pairs, pair_by, label, layout, columns)
    if layout is not None or columns is not None:
        raise ValueError("layout and columns are for a folder or manifest, not a list of pairs")
    if pairs is None or not isinstance(pairs, Iterable):
        raise TypeError("pairs must be a manifest or folder path, or a list of (reference, probe[, label]), "
                        f"not {type(pairs).__name__}")
    return _tarnel._pairs_of(pairs, label)


def _absolute(items: List[tuple]) -> List[tuple]:
    """The items with absolute paths, taken from this process's current folder.

    A worker (a pool process, a Dask worker on another folder or machine)
    never looks a path up from its own folder; the rows get the paths back
    as they were given."""
    return [(item[0], os.path.abspath(item[1]) if item[1] else item[1],
             os.path.abspath(item[2]) if item[2] else item[2]) + tuple(item[3:])
            for item in items]


def _given_paths(segments: List[_Segment], items: List[tuple]) -> None:
    at = 0
    for segment in segments:
        given = items[at:at + segment.count]
        segment.replace_texts("reference", [item[1] for item in given])
        segment.replace_texts("probe", [item[2] for item in given])
        at += segment.count


class ClusterError(RuntimeError):
    """The cluster cannot measure the batch: no worker alive, or the timeout passed."""


def _chunks(items: List[tuple], workers: int) -> List[List[tuple]]:
    if not items:
        return []
    size = -(-len(items) // (workers * _CHUNKS_PER_WORKER))
    size = max(1, min(_MAX_CHUNK, max(_MIN_CHUNK, size)))
    return [items[start:start + size] for start in range(0, len(items), size)]


class _Progress:
    def __init__(self, total: int, shown: bool) -> None:
        self.total, self.done, self.shown = total, 0, shown and total > 0

    def add(self, count: int) -> None:
        self.set(self.done + count)

    def set(self, done: int) -> None:
        if done == self.done:
            return
        self.done = done
        if self.shown:
            sys.stderr.write(f"\rtarnel.batch: {self.done}/{self.total} pairs")
            sys.stderr.flush()

    def close(self) -> None:
        if self.shown:
            sys.stderr.write("\n")


# How often a local batch's waiting thread looks at its progress and lets
# Python see a Ctrl-C.
_LOCAL_POLL = 0.1


def _run_local(items, settings, jobs: int, progress: _Progress, timeout) -> list:
    """The whole batch on jobs of the program's worker threads (RunBatch),
    run by the extension without the GIL while this thread waits."""
    import time

    run = _tarnel._BatchRun(items, *settings, jobs)
    start = time.monotonic()
    try:
        while not run.wait(_LOCAL_POLL if timeout is None
                           else max(0.0, min(_LOCAL_POLL, start + timeout - time.monotonic()))):
            progress.set(run.delivered)
            if timeout is not None and time.monotonic() - start >= timeout:
                raise TimeoutError(f"tarnel.batch: not done after {timeout} s ({progress.done} of "
                                   f"{progress.total} pairs measured)")
    except BaseException:  # Ctrl-C or the timeout: the pairs not started are dropped
        run.stop()
        raise
    progress.set(run.delivered)
    return run.rows()


# How often a Dask batch looks whether its cluster still has a worker, and
# how long it waits for one to come back before it gives up.
_WORKER_POLL = 1.0
_NO_WORKER_GRACE = 10.0


def _alive_threads(client) -> int:
    workers = client.scheduler_info().get("workers", {})
    return sum(int(info.get("nthreads", 1)) for info in workers.values())


def _dask_workers(client) -> int:
    threads = _alive_threads(client)
    if threads == 0:
        raise ClusterError(f"tarnel.batch: no Dask worker is alive at {client.scheduler.address}")
    return threads


def _run_dask(client, chunks, settings, progress: _Progress, timeout) -> list:
    import time

    from distributed import wait

    futures = client.map(_measure_chunk, chunks, *[[value] * len(chunks) for value in settings],
                         pure=False)
    sizes = {future.key: len(chunk) for future, chunk in zip(futures, chunks)}
    start = time.monotonic()
    without_worker = None
    pending = set(futures)
    try:
        while pending:
            done, pending = wait(list(pending), timeout=_WORKER_POLL, return_when="FIRST_COMPLETED")
            progress.add(sum(sizes[future.key] for future in done))
            now = time.monotonic()
            if not pending:
                break
            if timeout is not None and now - start > timeout:
                raise ClusterError(f"tarnel.batch: not done after {timeout} s ({progress.done} of "
                                   f"{progress.total} pairs measured)")
            # A chunk done says a worker is alive; only a poll with none done
            # asks the scheduler (a round trip).
            if done or _alive_threads(client) > 0:
                without_worker = None
            elif without_worker is None:
                without_worker = now
            elif now - without_worker > _NO_WORKER_GRACE:
                raise ClusterError(f"tarnel.batch: no Dask worker alive at "
                                   f"{client.scheduler.address} for {_NO_WORKER_GRACE:.0f} s "
                                   f"({progress.done} of {progress.total} pairs measured)")
    except BaseException:
        client.cancel(futures)
        raise
    # All rows fetched at once: a fetch per finished chunk, each a round trip
    # from this thread, held the others up more than one at the end.
    return [segment for chunk in client.gather(futures) for segment in chunk]


def batch(pairs: Union[str, bytes, os.PathLike, Iterable[Sequence[Any]]], client: Any = None, *,
          jobs: Optional[int] = None, centre: Tuple[int, int] = _tarnel.DEFAULT_CENTRE,
          threshold_set: int = 0, size: Tuple[int, int] = _tarnel.FRAME_SIZE,
          pair_by: Optional[str] = None, label: Optional[str] = None,
          min_fiq: Optional[int] = None, progress: bool = False,
          timeout: Optional[float] = None, layout: Optional[str] = None,
          columns: Optional[str] = None) -> BatchResult:
    """Measure many pairs, as ``tarnel batch``; the rows in input order.

    pairs: a CSV manifest of ``reference,probe[,label]`` rows (paths relative to
        its folder; label live, fake or fake:SPECIES) or a folder of frames
        (paired within each folder by the name tokens reference/ref and probe
        with the same stem, files with neither token two by two in natural
        order; labelled by a folder live/ or fake/<species>/ on the path), by
        the tarnel program's rules; or a list of ``(reference, probe)`` or
        ``(reference, probe, label)`` tuples (paths relative to the current
        folder).
    pair_by: "REF,PROBE", other name tokens of a folder's roles (--pair-by).
    label: "live", "fake" or "fake:SPECIES" for pairs without a label of
        their own (--label).
    min_fiq: warn (low_fiq) of a pair whose probe's main FIQ is below it.
    client: a ``dask.distributed.Client``: the pairs run on its cluster's
        workers, in chunks; each worker thread keeps its anti-fake context
        and frame buffers (about 6 MB) from chunk to chunk and call to call.
        Without one, in this process on ``jobs`` worker threads, the tarnel
        program's own (default or 0: one per core; at most 256), which
        measure without the GIL.
    centre, threshold_set, size: as for ``tarnel batch --centre --set --size``.
    progress: a progress line on standard error.
    layout: what a folder tree's folders say, as ``tarnel batch --layout``
        (default ".../{label}/{species}/..."); columns: a manifest header's
        names for its roles, ``"reference=ref_path,probe=probe_path"``
        (--columns).  Species spellings merged into one are each named once
        by a UserWarning.
    timeout: seconds the whole batch may take (None: no limit); past it the
        batch raises TimeoutError (without a client) or tarnel.ClusterError.
        Relative paths are made absolute here, before any work leaves this
        process (the rows keep them as given); a cluster without any live
        worker, at the start or for 10 s on end, raises tarnel.ClusterError.

    Returns a BatchResult: a list of BatchRow with the fields of a
    ``tarnel batch --format jsonl`` row (``as_dict()``), and ``to_pandas()``.
    The rows arrive as columns: a row's fields are made when it is first
    read, and ``to_pandas()`` builds the frame from the columns.
    A pair that fails gives a row with status "error" and its message; the
    batch itself raises only for unusable arguments or an unreadable manifest
    or folder (tarnel.InputError).
    """
    if jobs is not None:
        _tarnel._check_jobs(jobs)  # 0 ... 256 as the program takes them; 0: one per core
    settings = (tuple(centre), tuple(size), threshold_set, min_fiq)
    _tarnel._check_settings(*settings)  # refuses bad settings before any work
    items = _items_of(pairs, pair_by, label, layout, columns)
    workers = _dask_workers(client) if client is not None else (jobs or os.cpu_count() or 1)
    if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float))
                                or not timeout > 0):
        raise ValueError(f"timeout must be a positive number of seconds or None, got {timeout!r}")
    shown = _Progress(len(items), progress)
    try:
        if client is not None:
            chunks = _chunks(_absolute(items), workers)
            segments = [_Segment(*segment)
                        for segment in _run_dask(client, chunks, settings, shown, timeout)]
            _given_paths(segments, items)
        else:
            segments = [_Segment(*segment)
                        for segment in _run_local(items, settings, workers, shown, timeout)]
    finally:
        shown.close()
    return BatchResult._of_segments(segments)
