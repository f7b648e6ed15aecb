#!/usr/bin/python3
"""Python's figures beside C++'s, printed as four tables:

1. zelvo.encode(recipe, data) and zelvo.decode(recipe, encoded) against the
   same recipe encoded and decoded in C++ (zelvo_bench's
   BM_EncodeRecipe/<input>/<recipe> and BM_DecodeRecipe/<input>/<recipe>) on
   the same 16,000,000-byte benchmark inputs: the best of several calls each,
   in MB/s of the input, and Python's share of C++'s speed, beside a memcpy of
   the input in the same C++ run.
2. The peak memory of one zelvo.encode of 200 MiB of random bytes, each in a
   child process of its own: the growth of its peak resident size (VmHWM)
   from before the input is made, against the input plus the result.
3. How long after a SIGINT a long search and a long chain of steps raise
   KeyboardInterrupt.
4. zelvo.dask.explore_files over many files on the threaded scheduler with 4
   workers against 1: wall seconds and the speed-up.

   bench/bench_python.py [BUILD_DIR]     (default: build)

The machine's load average is printed before and after: figures taken while
other work runs on the machine are lower and noisier than on an idle one.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
sys.path.insert(0, os.path.join(BUILD, "python"))

import dask  # noqa: E402
import numpy  # noqa: E402

import zelvo  # noqa: E402
import zelvo.dask  # noqa: E402

INPUTS = os.environ.get("ZELVO_BENCH_INPUTS", os.path.join(HERE, "inputs"))
KINDS = ("binary", "text")
# The recipes of bench/bench_recipe.cpp, in its order.
RECIPES = ("transpose:2", "transpose:4", "transpose:8", "delta:1", "delta:2", "delta:4", "delta:8", "xor:1", "xor:4",
           "xor:8", "shuffle", "delta:4,transpose:4", "zlib")
REPETITIONS = 5
MEMORY_RECIPES = ("shuffle", "transpose:4", "delta:4", "bit-planes:4", "grid:2", "branch-x86", "branch-arm64",
                  "transpose:4,delta:4", "delta:4,transpose:4", "delta:4,zstd:3", "zstd:3", "zstd:19", "xz:1", "xz:6",
                  "brotli:1", "brotli:5")


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


def cpp_seconds():
    """The best real time per call, in seconds, of each BM_EncodeRecipe run."""
    out = subprocess.run([os.path.join(BUILD, "bench", "zelvo_bench"),
                          "--benchmark_filter=BM_EncodeRecipe/|BM_DecodeRecipe/|BM_Memcpy/[01]$",
                          "--benchmark_repetitions=%d" % REPETITIONS, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, env=dict(os.environ, ZELVO_BENCH_INPUTS=INPUTS))
    best = {}
    for run in json.loads(out.stdout)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        assert run["time_unit"] == "ms"
        name = run.get("run_name", run["name"]).removesuffix("/real_time")
        seconds = run["real_time"] / 1000.0
        best[name] = min(best.get(name, seconds), seconds)
    return best


def python_seconds(call):
    best = None
    call()
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        out = call()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        del out
    return best


def throughput():
    print("## zelvo.encode and decode against C++ (best of %d, MB/s of input; load %s)" % (REPETITIONS, load()))
    cpp = cpp_seconds()
    print("%-7s %-22s %10s %10s %8s %10s %10s %8s" % ("input", "recipe", "enc C++", "Python", "ratio", "dec C++",
                                                      "Python", "ratio"))
    for index, kind in enumerate(KINDS):
        data = numpy.fromfile(os.path.join(INPUTS, kind + ".bin"), dtype=numpy.uint8)
        mb = data.nbytes / 1e6
        print("%-7s %-22s %10.0f" % (kind, "(memcpy)", mb / cpp["BM_Memcpy/%d" % index]))
        for recipe in RECIPES:
            encoded = zelvo.encode(recipe, data)
            ce = cpp["BM_EncodeRecipe/%s/%s" % (kind, recipe)]
            cd = cpp["BM_DecodeRecipe/%s/%s" % (kind, recipe)]
            pe = python_seconds(lambda: zelvo.encode(recipe, data))
            pd = python_seconds(lambda: zelvo.decode(recipe, encoded))
            print("%-7s %-22s %10.0f %10.0f %8.2f %10.0f %10.0f %8.2f"
                  % (kind, recipe, mb / ce, mb / pe, ce / pe, mb / cd, mb / pd, cd / pd))


PEAK_SCRIPT = r"""
import sys, time, numpy, zelvo
def peak():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmHWM:"))
base = peak()
data = numpy.frombuffer(numpy.random.default_rng(1).bytes(200 << 20), dtype=numpy.uint8)
start = time.perf_counter()
out = zelvo.encode(sys.argv[1], data, max_size=(1 << 31) - 1)
print(peak() - base, data.nbytes, len(out), time.perf_counter() - start)
"""


def peak_memory():
    print()
    print("## peak memory of zelvo.encode over 200 MiB of random bytes, one child process each (load %s)" % load())
    print("%-22s %10s %12s %8s %9s" % ("recipe", "grown MB", "in+out MB", "ratio", "seconds"))
    for recipe in MEMORY_RECIPES:
        out = subprocess.run([sys.executable, "-c", PEAK_SCRIPT, recipe], capture_output=True, text=True, check=True,
                             env=dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python")))
        grown, size, result, seconds = out.stdout.split()
        grown, both = int(grown), int(size) + int(result)
        print("%-22s %10.0f %12.0f %8.3f %9.1f" % (recipe, grown / 1e6, both / 1e6, grown / both, float(seconds)))


def interrupt_latency():
    import signal
    import threading
    print()
    print("## seconds from SIGINT to KeyboardInterrupt (load %s)" % load())
    data = numpy.random.default_rng(5).integers(0, 40, size=16 << 20, dtype=numpy.uint8)
    calls = (("search xz:9e depth 6", lambda: zelvo.search(data, backend="xz:9e", depth=6, beam=16, jobs=4)),
             ("encode of 3001 steps", lambda: zelvo.encode(",".join(["transpose:2"] + ["delta:1"] * 3000), data)),
             ("encode zstd:19", lambda: zelvo.encode("zstd:19", data)))
    for name, call in calls:
        sent = []
        timer = threading.Timer(1.0, lambda: (sent.append(time.perf_counter()), os.kill(os.getpid(), signal.SIGINT)))
        timer.start()
        try:
            call()
            print("%-24s finished before the signal" % name)
        except KeyboardInterrupt:
            print("%-24s %6.3f" % (name, time.perf_counter() - sent[0]))
        finally:
            timer.cancel()


def explore_many_files(folder):
    """Files of 1,000,000 bytes cut from every benchmark input: many files, each
    a task of its own."""
    paths = []
    for name in sorted(os.listdir(INPUTS)):
        if not name.endswith(".bin"):
            continue
        with open(os.path.join(INPUTS, name), "rb") as f:
            data = f.read()
        for i in range(0, min(len(data), 8_000_000), 1_000_000):
            path = os.path.join(folder, "%s-%d.bin" % (name[:-4], i // 1_000_000))
            with open(path, "wb") as out:
                out.write(data[i:i + 1_000_000])
            paths.append(path)
    return paths


def dask_speedup():
    with tempfile.TemporaryDirectory() as folder:
        paths = explore_many_files(folder)
        print()
        print("## zelvo.dask.explore_files, %d files of 1,000,000 bytes, zlib:9, threaded scheduler (load %s)"
              % (len(paths), load()))
        print("%8s %10s %9s" % ("workers", "seconds", "speedup"))
        seconds = {}
        tables = {}
        for workers in (1, 4):
            with dask.config.set(num_workers=workers):
                start = time.perf_counter()
                tables[workers] = zelvo.dask.explore_files(paths, backends=("zlib:9",), jobs=1)
                seconds[workers] = time.perf_counter() - start
            print("%8d %10.2f %9.2f" % (workers, seconds[workers], seconds[1] / seconds[workers]))
        size = [c for c in tables[1].columns if c.endswith("_size") and c != "size"][0]
        if not tables[1][["file", "candidate", size]].equals(tables[4][["file", "candidate", size]]):
            raise SystemExit("4 workers found other sizes than 1")


def main():
    subprocess.run([os.path.join(HERE, "make_inputs.sh"), INPUTS], check=True, stdout=subprocess.DEVNULL)
    print("%d processors" % os.cpu_count())
    throughput()
    peak_memory()
    interrupt_latency()
    dask_speedup()
    print()
    print("load after: %s" % load())


if __name__ == "__main__":
    main()
