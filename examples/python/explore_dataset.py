"""Explore a folder of files on a local Dask cluster, choose one recipe for
the whole dataset, write a Zarr array with it and read it back.

    PYTHONPATH=build/python python3 examples/python/explore_dataset.py [FOLDER]

Without a folder it makes one of sampled signals in a temporary folder.
"""

import glob
import os
import sys
import tempfile

import numpy
import zarr
from distributed import Client, LocalCluster

from zelvo.dask import explore_files
from zelvo.numcodecs import Zelvo

BACKEND = "zlib:9"


def sample_folder():
    folder = tempfile.mkdtemp(prefix="zelvo-example-")
    rng = numpy.random.default_rng(1)
    for i in range(8):
        signal = (20000 + numpy.cumsum(rng.integers(-4, 5, size=200_000))).astype("<u2")
        signal.tofile(os.path.join(folder, "signal%d.bin" % i))
    return folder


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else sample_folder()
    paths = sorted(glob.glob(os.path.join(folder, "*")))
    stacks = ["delta:2,transpose:2", "delta:2:order=2,transpose:2", "xor:2,transpose:2"]

    # One task per file on two local workers.
    with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, Client(cluster) as client:
        table = explore_files(paths, backends=[BACKEND], stacks=stacks, client=client)
    table.to_csv(os.path.join(tempfile.gettempdir(), "zelvo-explore.csv"), index=False)

    # The recipe with the smallest total over the dataset, among those every file accepted.
    accepted = table[table["accepted"] == "yes"]
    totals = accepted.groupby("candidate")[BACKEND + "_size"].agg(["sum", "count"])
    totals = totals[totals["count"] == len(paths)].sort_values("sum")
    best = totals.index[0]
    recipe = "zlib" if best == "none" else best + ",zlib"
    print(totals.head(5))
    print("recipe for the dataset:", recipe)

    # The same recipe as the codec of a Zarr array of the first file's samples.
    data = numpy.fromfile(paths[0], dtype="<u2")
    store = os.path.join(tempfile.mkdtemp(prefix="zelvo-zarr-"), "signal.zarr")
    z = zarr.open(store, mode="w", shape=data.shape, chunks=(50_000,), dtype=data.dtype, compressor=Zelvo(recipe))
    z[:] = data
    back = zarr.open(store, mode="r")[:]
    assert numpy.array_equal(back, data)
    print("zarr array: %d bytes stored for %d" % (z.nbytes_stored, data.nbytes))


if __name__ == "__main__":
    main()
