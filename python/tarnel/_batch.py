# SPDX-License-Identifier: MIT
"""Batches of pairs: measured in chunks, each chunk on one worker with its own context.

The pairing of a manifest or folder, the measurement and the fields of each
row are the tarnel program's (the application layer both are built on,
linked into the extension); this module only splits the items into chunks,
hands them to a process pool or a Dask cluster and puts the rows back in
input order.
"""

from __future__ import annotations

import concurrent.futures
import ctypes
import multiprocessing
import os
import sys
import threading
from typing import Any, Iterable, List, Optional, Sequence, Tuple, Union

from . import _tarnel
from ._results import BatchResult, BatchRow

# Chunks per worker: enough to balance uneven pairs, few enough that each
# chunk's round trip to its worker stays small beside its pairs.
_CHUNKS_PER_WORKER = 4
_MAX_CHUNK = 64


# Each worker thread's measuring state (its context and the buffers its
# frames are read into, about 6 MB), kept from chunk to chunk: set up once,
# and no frame-sized block allocated afresh per pair or chunk.
_thread_state = threading.local()


def _measure_chunk(items, centre, size, threshold_set, min_fiq):
    """Runs on a worker: the rows of a chunk as plain dicts, in its order."""
    settings = (tuple(centre), tuple(size), threshold_set, min_fiq)
    if getattr(_thread_state, "settings", None) != settings:
        _thread_state.worker = _tarnel._BatchWorker(*settings)
        _thread_state.settings = settings
    return _thread_state.worker.measure(items)


_heap_kept = False


def _start_pool_process() -> None:
    """Runs once in each pool process that batch starts for itself.

    Ctrl-C reaches the whole process group: the batch's own process stops
    the pool, so its workers ignore SIGINT rather than each printing a
    KeyboardInterrupt traceback."""
    import signal

    signal.signal(signal.SIGINT, signal.SIG_IGN)
    _keep_blocks_on_the_heap()


def _keep_blocks_on_the_heap() -> None:
    """Runs once in each pool process that batch starts for itself (never elsewhere).

    Those processes measure pairs and nothing else; blocks below 16 MiB come
    from the heap and up to 64 MiB of free heap is kept, so the rows' and
    frames' memory is reused from chunk to chunk rather than mapped afresh.
    """
    global _heap_kept
    if _heap_kept or not sys.platform.startswith("linux"):
        return
    _heap_kept = True
    try:
        mallopt = ctypes.CDLL(None).mallopt
    except (OSError, AttributeError):  # not glibc
        return
    m_trim_threshold, m_mmap_threshold = -1, -3
    mallopt(m_mmap_threshold, 16 << 20)
    mallopt(m_trim_threshold, 64 << 20)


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


def _given_paths(rows: List[dict], items: List[tuple]) -> None:
    for row, item in zip(rows, items):
        row["reference"], row["probe"] = item[1], item[2]


class ClusterError(RuntimeError):
    """The cluster cannot measure the batch: no worker alive, or the timeout passed."""


def _chunks(items: List[tuple], workers: int) -> List[List[tuple]]:
    if not items:
        return []
    size = max(1, min(_MAX_CHUNK, -(-len(items) // (workers * _CHUNKS_PER_WORKER))))
    return [items[start:start + size] for start in range(0, len(items), size)]


class _Progress:
    def __init__(self, total: int, shown: bool) -> None:
        self.total, self.done, self.shown = total, 0, shown and total > 0

    def add(self, count: int) -> None:
        self.done += count
        if self.shown:
            sys.stderr.write(f"\rtarnel.batch: {self.done}/{self.total} pairs")
            sys.stderr.flush()

    def close(self) -> None:
        if self.shown:
            sys.stderr.write("\n")


def _run_local(chunks, settings, jobs: int, progress: _Progress, timeout) -> List[list]:
    if jobs == 1 or len(chunks) <= 1:
        results = []
        for chunk in chunks:
            results.append(_measure_chunk(chunk, *settings))
            progress.add(len(chunk))
        return results
    # forkserver: workers start from a clean process, not a fork of this one
    # with its threads; the server imports the package once for all of them.
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(["tarnel"])
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs, mp_context=context,
                                                initializer=_start_pool_process) as pool:
        futures = [pool.submit(_measure_chunk, chunk, *settings) for chunk in chunks]
        try:
            for future in concurrent.futures.as_completed(futures, timeout=timeout):
                progress.add(len(future.result()))
        except concurrent.futures.TimeoutError:
            pool.shutdown(wait=False, cancel_futures=True)
            raise TimeoutError(f"tarnel.batch: not done after {timeout} s ({progress.done} of "
                               f"{progress.total} pairs measured)") from None
        except BaseException:  # Ctrl-C: the chunks not started are dropped, not measured
            pool.shutdown(wait=False, cancel_futures=True)
            raise
        return [future.result() for future in futures]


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


def _run_dask(client, chunks, settings, progress: _Progress, timeout) -> List[list]:
    import time

    from distributed import wait

    futures = client.map(_measure_chunk, chunks, *[[value] * len(chunks) for value in settings],
                         pure=False)
    start = time.monotonic()
    without_worker = None
    pending = set(futures)
    try:
        while pending:
            done, pending = wait(list(pending), timeout=_WORKER_POLL, return_when="FIRST_COMPLETED")
            for future in done:
                progress.add(len(future.result()))
            now = time.monotonic()
            if not pending:
                break
            if timeout is not None and now - start > timeout:
                raise ClusterError(f"tarnel.batch: not done after {timeout} s ({progress.done} of "
                                   f"{progress.total} pairs measured)")
            if _alive_threads(client) > 0:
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
    return client.gather(futures)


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
        workers, in chunks, each chunk with its own anti-fake context.  Without
        one, on a local pool of ``jobs`` processes (default or 0: one per core; at most 256;
        ``jobs=1`` measures in this process).  Each worker thread keeps its
        context and frame buffers (about 6 MB) from call to call.  No
        allocator setting of a Dask worker is changed; the pool's own
        processes keep blocks below 16 MiB on glibc's heap (mallopt).
    centre, threshold_set, size: as for ``tarnel batch --centre --set --size``.
    progress: a progress line on standard error.
    layout: what a folder tree's folders say, as ``tarnel batch --layout``
        (default ".../{label}/{species}/..."); columns: a manifest header's
        names for its roles, ``"reference=ref_path,probe=probe_path"``
        (--columns).  Species spellings merged into one are each named once
        by a UserWarning.
    timeout: seconds the whole batch may take (None: no limit); past it the
        batch raises TimeoutError (a local pool) or tarnel.ClusterError.
        Relative paths are made absolute here, before any work leaves this
        process (the rows keep them as given); a cluster without any live
        worker, at the start or for 10 s on end, raises tarnel.ClusterError.

    As with any pool of processes started afresh, a script calls batch under
    ``if __name__ == "__main__":``, since each worker imports the main module.

    Returns a BatchResult: a list of BatchRow with the fields of a
    ``tarnel batch --format jsonl`` row (``as_dict()``), and ``to_pandas()``.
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
    chunks = _chunks(_absolute(items), workers)
    shown = _Progress(len(items), progress)
    try:
        if client is not None:
            results = _run_dask(client, chunks, settings, shown, timeout)
        else:
            results = _run_local(chunks, settings, workers, shown, timeout)
    finally:
        shown.close()
    rows = [row for chunk in results for row in chunk]
    _given_paths(rows, items)
    return BatchResult(BatchRow(row) for row in rows)
