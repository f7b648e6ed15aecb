"""Explore and stack search over many files on Dask, one task per file (or
per block of a large file), on any scheduler: the local threaded one by
default (zelvo's calls release the GIL, so threads run side by side), a
distributed.Client when one is given.

>>> from distributed import Client, LocalCluster
>>> from zelvo.dask import explore_files
>>> with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster) as client:
...     table = explore_files(sorted(glob.glob("data/*.bin")), backends=["zstd:19"], client=client)
>>> table.to_csv("explore.csv", index=False)

The table has `zelvo bench --csv`'s columns, one row per candidate and file
in its order, so the two outputs merge; a file split into blocks is named
"FILE@OFFSET" in its rows.
"""

import os

import dask
import pandas

import zelvo

__all__ = ["explore_files", "search_files"]


def _blocks(path, block_size):
    """(path, offset, length) of each task of a file: the whole file, or its
    blocks of block_size bytes."""
    size = os.path.getsize(path)
    if not block_size or size <= block_size:
        return [(path, 0, None)]
    return [(path, offset, min(block_size, size - offset)) for offset in range(0, size, block_size)]


def _read(path, offset, length):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read() if length is None else f.read(length)


def _name(path, offset, length):
    return path if length is None else "%s@%d" % (path, offset)


def _explore_task(path, offset, length, backends, stacks, jobs, sizes_only, min_time, runs):
    data = _read(path, offset, length)
    if not data:
        return []
    return zelvo.explore(data, backends=backends, stacks=stacks, jobs=jobs, sizes_only=sizes_only,
                         min_time=min_time, runs=runs, file=_name(path, offset, length), frame=False)


def _search_task(path, offset, length, backend, depth, beam, jobs):
    data = _read(path, offset, length)
    if not data:
        return []
    found = zelvo.search(data, backend=backend, depth=depth, beam=beam, jobs=jobs)
    rows = []
    for candidate in found["tried"]:
        if candidate["final_size"] is None:
            continue
        row = {"file": _name(path, offset, length), "recipe": candidate["recipe"], "depth": candidate["depth"],
               "size": len(data), backend + "_size": candidate["final_size"],
               "proxy_size": candidate["proxy_size"], "seconds": candidate["final_seconds"]}
        none = found["none_size"]
        row[backend + "_vs_none_pct"] = (
            round(100.0 * (candidate["final_size"] - none) / none, 3) if none else None)
        row["best"] = candidate["recipe"] == found["best"]
        rows.append(row)
    rows.sort(key=lambda r: r[backend + "_size"])
    return rows


def _compute(tasks, client):
    if client is not None:
        return client.gather(client.compute(tasks))
    return dask.compute(*tasks, scheduler="threads")


def _frame(rows, columns=None):
    frame = pandas.DataFrame(rows, columns=columns)
    for name in frame.columns:
        values = [v for v in frame[name] if v is not None and not (isinstance(v, float) and v != v)]
        if values and all(isinstance(v, int) and not isinstance(v, bool) for v in values):
            frame[name] = pandas.array([None if v is None or (isinstance(v, float) and v != v) else int(v)
                                        for v in frame[name]], dtype="Int64")
    return frame


def explore_files(paths, backends=("zlib:9",), stacks=(), client=None, block_size=None, jobs=1,
                  sizes_only=True, min_time=0.5, runs=1):
    """Runs Explore (zelvo.explore, `zelvo bench`) on every file, one Dask task
    per file or per block of block_size bytes, and returns one pandas
    DataFrame: `zelvo bench --csv`'s columns (file, candidate, sizes, % vs
    none per back-end, speeds), each file's rows in bench's order.

    jobs: the workers of each task's sizes phase (1: the scheduler's
    parallelism is the files'); sizes_only=False also times every candidate,
    which is fair only when each worker has its processor to itself.
    """
    backends = list(backends)
    stacks = list(stacks)
    tasks = [dask.delayed(_explore_task, pure=False)(path, offset, length, backends, stacks, jobs, sizes_only,
                                                     min_time, runs)
             for path in paths for (path, offset, length) in _blocks(os.fspath(path), block_size)]
    results = _compute(tasks, client)
    rows = [row for result in results for row in result]
    return _frame(rows, zelvo._zelvo._explore_columns(backends))


def search_files(paths, backend="zlib:9", depth=3, beam=4, client=None, block_size=None, jobs=1):
    """Runs the stack search (zelvo.search, `zelvo search`) on every file, one
    Dask task per file or block; one DataFrame of every confirmed stack (file,
    recipe, depth, size, the back-end's size, % vs none, best), each file's
    smallest first."""
    tasks = [dask.delayed(_search_task, pure=False)(path, offset, length, backend, depth, beam, jobs)
             for path in paths for (path, offset, length) in _blocks(os.fspath(path), block_size)]
    results = _compute(tasks, client)
    return _frame([row for result in results for row in result])
