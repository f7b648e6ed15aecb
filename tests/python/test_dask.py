import io
import subprocess

import pytest

from conftest import smooth_samples

pandas = pytest.importorskip("pandas")
pytest.importorskip("dask")
from zelvo.dask import explore_files, search_files  # noqa: E402

BACKENDS = ["zlib:9", "zstd:3"]
STACKS = ["delta:2,transpose:2"]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("files")
    paths = []
    for i, dtype in enumerate(["<u2", ">u2", "<i4"]):
        path = folder / ("f%d.bin" % i)
        path.write_bytes(smooth_samples(20000 + 3000 * i, dtype, seed=i).tobytes())
        paths.append(str(path))
    return paths


def bench_table(cli, paths):
    argv = [cli, "bench", "--csv", "--sizes-only"] + paths
    for b in BACKENDS:
        argv += ["--then", b]
    for s in STACKS:
        argv += ["--stack", s]
    return subprocess.run(argv, capture_output=True, text=True, check=True).stdout


def same_table(frame, bench_csv):
    ours = pandas.read_csv(io.StringIO(frame.to_csv(index=False)))
    theirs = pandas.read_csv(io.StringIO(bench_csv))
    pandas.testing.assert_frame_equal(ours, theirs)


def test_explore_files_on_the_threaded_scheduler_equals_bench(files, zelvo_cli):
    frame = explore_files(files, backends=BACKENDS, stacks=STACKS)
    assert list(frame["file"].unique()) == files
    same_table(frame, bench_table(zelvo_cli, files))


def test_explore_files_on_a_local_cluster_equals_bench(files, zelvo_cli):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1", processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        frame = explore_files(files, backends=BACKENDS, stacks=STACKS, client=client)
    same_table(frame, bench_table(zelvo_cli, files))


def test_a_large_file_is_explored_in_blocks(files):
    frame = explore_files(files[:1], backends=BACKENDS, block_size=16384)
    assert sorted(frame["file"].unique()) == [files[0] + "@0", files[0] + "@16384", files[0] + "@32768"]
    none = frame[frame["candidate"] == "none"]
    assert none["tagged"].sum() == 40000


def test_search_files_gives_each_file_its_best(files):
    frame = search_files(files, backend="zlib:9", depth=2, beam=2)
    best = frame[frame["best"]]
    assert sorted(best["file"]) == sorted(files)
    for path in files:
        rows = frame[frame["file"] == path]
        assert rows.iloc[0]["zlib:9_size"] == rows["zlib:9_size"].min()
        assert (best[best["file"] == path]["zlib:9_vs_none_pct"] < 0).all()
