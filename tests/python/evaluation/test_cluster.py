# SPDX-License-Identifier: MIT
"""tarnel.batch on a Dask cluster of separate processes on 127.0.0.1: a relative
folder gives the rows of the local run; a cluster without workers is named."""

import json
import subprocess
import sys
import time

import pytest

distributed = pytest.importorskip("distributed")
import tarnel  # noqa: E402

PYTHON = sys.executable


def _wait_for(predicate, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def _stop(processes):
    for process in processes:
        if process.poll() is None:
            process.terminate()
    for process in processes:
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@pytest.fixture
def scheduler(tmp_path):
    """A scheduler process on 127.0.0.1; yields (address, start_workers(count))."""
    file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "wb")
    processes = [subprocess.Popen(
        [PYTHON, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
         "--no-dashboard", "--scheduler-file", str(file)], stdout=log, stderr=log)]
    elsewhere = tmp_path / "workers-folder"  # the workers' own current folder
    elsewhere.mkdir()

    def start_workers(count):
        processes.append(subprocess.Popen(
            [PYTHON, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(file),
             "--nworkers", str(count), "--nthreads", "1", "--no-dashboard", "--host",
             "127.0.0.1"], stdout=log, stderr=log, cwd=elsewhere))

    try:
        _wait_for(lambda: file.is_file() and file.stat().st_size > 0, "the scheduler file")
        address = json.loads(file.read_text())["address"]
        yield address, start_workers
    finally:
        _stop(processes[::-1])
        log.close()


def test_a_relative_folder_on_workers_gives_the_rows_of_the_local_run(tool, scheduler, tmp_path,
                                                                      monkeypatch):
    subprocess.run([tool, "synth", "--dataset", str(tmp_path / "set"), "--pairs", "10", "--seed",
                    "5", "--jobs", "1", "--to", "png"], check=True, stdout=subprocess.DEVNULL)
    monkeypatch.chdir(tmp_path)
    local = tarnel.batch("set", jobs=1)
    address, start_workers = scheduler
    start_workers(2)
    with distributed.Client(address) as client:
        client.wait_for_workers(2, timeout=60)
        remote = tarnel.batch("set", client, timeout=120)
    assert [row["status"] for row in remote] == ["ok"] * 10
    assert remote[0]["reference"].startswith("set/")  # the paths as given
    assert [row.as_dict() for row in remote] == [row.as_dict() for row in local]


def test_a_cluster_without_workers_is_named_not_waited_on(scheduler, tmp_path):
    address, _ = scheduler
    with distributed.Client(address) as client:
        started = time.monotonic()
        with pytest.raises(tarnel.ClusterError, match="no Dask worker is alive at tcp://127.0.0.1"):
            tarnel.batch([("a.raw", "b.raw")], client)
        assert time.monotonic() - started < 30
