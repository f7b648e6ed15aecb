import os
import re
import signal
import struct
import subprocess
import sys
import threading
import time

import numpy
import pytest

import zelvo
from conftest import smooth_samples

RECIPES = ["zlib", "transpose:4,zlib", "delta:2:order=2", "xor:4,bit-planes:4,zlib", "delta:4:be,transpose:4"]


def inputs():
    samples = smooth_samples(5000)
    raw = samples.tobytes()
    return [
        ("bytes", raw, raw),
        ("bytearray", bytearray(raw), raw),
        ("memoryview", memoryview(raw), raw),
        ("uint8", numpy.frombuffer(raw, dtype=numpy.uint8), raw),
        ("<u2", samples, raw),
        (">i4", samples.astype(">i4"), samples.astype(">i4").tobytes()),
        ("<f4", samples.astype("<f4"), samples.astype("<f4").tobytes()),
        ("<f8 2-D", samples.astype("<f8").reshape(50, 100), samples.astype("<f8").tobytes()),
        ("complex64", samples.astype(numpy.complex64), samples.astype(numpy.complex64).tobytes()),
    ]


@pytest.mark.parametrize("recipe", RECIPES)
def test_round_trips_through_the_buffer_protocol(recipe):
    for name, data, raw in inputs():
        packed = zelvo.encode(recipe, data)
        assert isinstance(packed, bytes)
        assert packed == zelvo.encode(recipe, raw), name
        assert zelvo.decode(recipe, packed) == raw, name
        assert zelvo.auto_decode(packed) == raw, name
        assert zelvo.decompress(packed) == raw, name
        layers = zelvo.list_layers(packed)
        assert [layer["method"] for layer in layers] == [s.split(":")[0] for s in reversed(recipe.split(","))]
        assert layers[0]["size_before"] == len(packed) and layers[-1]["size_after"] == len(raw)
        assert all(a["size_after"] == b["size_before"] for a, b in zip(layers, layers[1:]))


def test_a_single_method_decodes_by_name_or_type_byte():
    raw = b"abcabcabd" * 500
    packed = zelvo.encode("zlib", raw)
    assert packed[:4] == b"PZLV"
    assert zelvo.decode("zlib", packed) == zelvo.decode("0x50", packed) == zelvo.decode("50", packed) == raw


def test_a_large_array_round_trips():
    array = smooth_samples(8 << 20, "<u2")  # 16 MB
    for recipe in ["transpose:2", "delta:2,transpose:2", "xor:2,bit-planes:2"]:
        packed = zelvo.encode(recipe, array, max_size=64 << 20)
        assert zelvo.auto_decode(packed, max_size=64 << 20) == array.tobytes()
    packed = zelvo.compress(array, depth=1, max_size=64 << 20)
    assert len(packed) < array.nbytes // 2
    assert zelvo.decompress(packed, max_size=64 << 20) == array.tobytes()


def test_memory_that_is_not_one_block_is_refused_clearly():
    array = numpy.arange(100, dtype="<u4")
    for view in [array[::2], array.reshape(10, 10).T, memoryview(array.tobytes())[::3]]:
        with pytest.raises(ValueError, match="C-contiguous"):
            zelvo.encode("zlib", view)
    for wrong in ["text", 12, None]:
        with pytest.raises(TypeError, match="bytes-like"):
            zelvo.encode("zlib", wrong)


def test_exceptions_name_the_outcome():
    zeros = zelvo.encode("zlib", bytes(1 << 20))
    cases = [
        (zelvo.Refused, lambda: zelvo.encode("rle", b"")),
        (zelvo.Refused, lambda: zelvo.encode("nonsense", b"abc")),
        (zelvo.Refused, lambda: zelvo.encode("delta:3", b"abc")),
        (zelvo.Refused, lambda: zelvo.encode("rle", bytes(range(256)))),  # not shorter than its source
        (zelvo.Refused, lambda: zelvo.decode("zlib", b"AZLV" + bytes(10))),  # another method's tag
        (zelvo.BadPayload, lambda: zelvo.decode("zlib", b"PZLV" + b"\xff" * 40)),
        (zelvo.BadPayload, lambda: zelvo.auto_decode(b"no tag here")),
        (zelvo.TooLarge, lambda: zelvo.decode("zlib", zeros, max_size=1000)),
        (zelvo.TooLarge, lambda: zelvo.auto_decode(zeros, max_size=1000)),
    ]
    for kind, call in cases:
        with pytest.raises(kind) as caught:
            call()
        assert isinstance(caught.value, zelvo.Error)
        assert str(caught.value)
    for kind in [zelvo.Refused, zelvo.BadPayload, zelvo.TooLarge, zelvo.OutOfMemory]:
        assert issubclass(kind, zelvo.Error)
    assert issubclass(zelvo.OutOfMemory, MemoryError)
    with pytest.raises(ValueError):
        zelvo.encode("zlib", b"abc", max_size=0)


def test_memory_that_cannot_be_had_is_out_of_memory():
    # In a process of its own whose address space is bounded: a 600 MB result.
    script = r"""
import resource, zelvo
packed = zelvo.encode("zlib", bytes(600 << 20), max_size=(1 << 31) - 1)
with open("/proc/self/status") as f:
    vm = [int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize")][0]
resource.setrlimit(resource.RLIMIT_AS, (vm + (300 << 20), resource.RLIM_INFINITY))
try:
    zelvo.decode("zlib", packed, max_size=(1 << 31) - 1)
except zelvo.OutOfMemory as e:
    print("OutOfMemory", e)
"""
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert out.stdout.startswith("OutOfMemory Not enough memory"), out.stdout + out.stderr


def checksum_word(data):
    padded = data + bytes(-len(data) % 4)
    word = 0
    for (value,) in struct.iter_unpack("<I", padded):
        word ^= value
    return struct.pack("<I", word)


def test_a_checksum_word_in_front_is_removed_on_request():
    raw = b"checksum " * 300
    packed = zelvo.encode("zlib", raw)
    framed = checksum_word(packed) + packed
    with pytest.raises(zelvo.BadPayload):
        zelvo.auto_decode(framed)
    assert zelvo.list_layers(framed) == []
    assert zelvo.auto_decode(framed, remove_crc=True) == raw
    assert [l["method"] for l in zelvo.list_layers(framed, remove_crc=True)] == ["zlib"]
    damaged = bytes([framed[0] ^ 1]) + framed[1:]
    with pytest.raises(zelvo.BadPayload):
        zelvo.auto_decode(damaged, remove_crc=True)


def test_the_step_bound_stops_a_chain():
    raw = b"three layers " * 100
    packed = zelvo.encode("transpose:2,delta:1,transpose:2", raw)
    assert zelvo.auto_decode(packed, max_steps=3) == raw
    with pytest.raises(zelvo.Refused, match="stopped after 2 steps"):
        zelvo.auto_decode(packed, max_steps=2)


def test_a_failed_layer_ends_the_list_with_its_reason():
    broken = zelvo.encode("delta:1", b"PZLV" + b"\xff" * 20)
    layers = zelvo.list_layers(broken)
    assert [(l["method"], l["failed"]) for l in layers] == [("delta", False), ("zlib", True)]
    assert layers[1]["error"] and layers[1]["size_after"] == layers[1]["size_before"]
    with pytest.raises(zelvo.BadPayload):
        zelvo.auto_decode(broken)


def test_detect_reads_width_and_byte_order():
    little = zelvo.detect(smooth_samples(100000, "<u2"))
    big = zelvo.detect(smooth_samples(100000, ">u2"))
    assert (little[0]["width"], little[0]["big_endian"]) == (2, False)
    assert (big[0]["width"], big[0]["big_endian"]) == (2, True)
    assert little[0]["recipe"].startswith("delta:2") and ":be" in big[0]["recipe"]
    assert 0 < little[0]["score"] <= 1
    assert zelvo.detect(numpy.random.default_rng(3).bytes(50000)) == []


def test_methods_list_the_table():
    methods = zelvo.methods()
    names = [m["name"] for m in methods]
    assert len(set(names)) == len(names)
    by_name = {m["name"]: m for m in methods}
    assert by_name["zlib"]["type_byte"] == 0x50 and by_name["transpose"]["type_byte"] == 0x60
    assert by_name["transpose"]["takes_parameters"] and not by_name["zlib"]["takes_parameters"]
    assert re.fullmatch(r"\d+\.\d+\.\d+", zelvo.__version__)
    if os.environ.get("ZELVO_VERSION"):
        assert zelvo.__version__ == os.environ["ZELVO_VERSION"]


def test_explore_rows_follow_the_bench_table(tmp_path, zelvo_cli):
    data = smooth_samples(30000, "<u2").tobytes()
    path = tmp_path / "samples.bin"
    path.write_bytes(data)
    backends = ["zlib:9", "zstd:3"]
    stacks = ["delta:2,transpose:2"]
    rows = zelvo.explore(data, backends=backends, stacks=stacks, file=str(path), frame=False)
    assert list(rows[0]) == zelvo._zelvo._explore_columns(backends)
    by_name = {row["candidate"]: row for row in rows}
    assert by_name["none"]["tagged"] == len(data)
    assert by_name["delta:2,transpose:2"]["zstd:3_size"] < by_name["none"]["zstd:3_size"]
    assert [row["zlib:9_size"] for row in rows if row["zlib:9_size"] is not None] == sorted(
        row["zlib:9_size"] for row in rows if row["zlib:9_size"] is not None)
    argv = [zelvo_cli, "bench", "--csv", "--sizes-only", str(path)]
    for b in backends:
        argv += ["--then", b]
    for s in stacks:
        argv += ["--stack", s]
    bench = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    assert zelvo.explore_csv(data, backends=backends, stacks=stacks, file=str(path)) == bench


def test_search_finds_a_transform_for_samples():
    data = smooth_samples(200000, "<u2")
    found = zelvo.search(data, backend="zlib:9", depth=2, beam=2)
    assert found["best"] != "none" and found["best"] in found["ranked"]
    assert found["best_size"] < found["none_size"]
    assert found["best_size"] == min(c["final_size"] for c in found["tried"] if c["final_size"] is not None)
    recipe = zelvo.auto_recipe(data, depth=2)
    assert recipe == found["best"] + ",zlib"
    assert zelvo.compress(data) == zelvo.encode(recipe, data)
    with pytest.raises(zelvo.Refused):
        zelvo.search(data, backend="nonsense:1")


def send_sigint_after(seconds, sent=None):
    def send():
        if sent is not None:
            sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    timer = threading.Timer(seconds, send)
    timer.start()
    return timer


# Each of these runs for many seconds (the back-ends at their slowest levels
# over 16 MiB), so an engine or codec that looks at its cancel flag only
# between whole codec calls answers long after the bound.
@pytest.mark.parametrize("call", [
    lambda data: zelvo.search(data, backend="xz:9e", depth=6, beam=16),
    lambda data: zelvo.search(data, backend="xz:9e", depth=6, beam=16, jobs=2),
    lambda data: zelvo.explore(data, backends=["xz:9e", "brotli:11"], sizes_only=False, min_time=30),
    # A chain whose steps end in milliseconds each but take seconds together,
    # most of them made in place in the result: Ctrl+C stops it between steps.
    lambda data: zelvo.encode(",".join(["transpose:2"] + ["delta:1"] * 3000), data),
    # One codec step that runs for seconds: the codec asks the flag between chunks.
    lambda data: zelvo.encode("xz:9e", data),
    lambda data: zelvo.encode("delta:1,zstd:19", data),
    lambda data: zelvo.encode("zlib", numpy.tile(data, 4)),
], ids=["search", "search on 2 workers", "explore", "3001 steps", "xz:9e", "delta:1,zstd:19", "zlib"])
def test_ctrl_c_interrupts_a_long_call(call):
    data = numpy.random.default_rng(5).integers(0, 40, size=16 << 20, dtype=numpy.uint8)
    sent = []
    timer = send_sigint_after(0.5, sent)
    try:
        with pytest.raises(KeyboardInterrupt):
            call(data)
        latency = time.perf_counter() - sent[0]
    finally:
        timer.cancel()
    # 0.2 s on an idle machine; the bound leaves room for a loaded one.
    assert latency < 0.5
    assert zelvo.encode("zlib", b"after " * 10)  # the module still works


def test_other_threads_run_while_a_call_works():
    data = numpy.random.default_rng(6).integers(0, 40, size=4 << 20, dtype=numpy.uint8)
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    before = None
    try:
        before = len(ticks)
        zelvo.search(data, backend="zlib:9", depth=1, jobs=1)
        during = len(ticks) - before
    finally:
        done.set()
        ticker.join()
    assert during > 0


@pytest.mark.parametrize("recipe", [
    "shuffle", "transpose:4", "delta:4", "xor:8", "bit-planes:4", "grid:2", "branch-x86", "branch-arm64",
    "zstd:3", "brotli:1", "transpose:4,delta:4", "delta:2,xor:4,branch-x86",
])
def test_encode_reads_its_input_in_place_and_holds_its_result_once(recipe):
    # In a process of its own, so that its peak resident size is this call's:
    # the 200 MB input, the result written straight into its bytes object and
    # no copy of either; the later steps of the chains are made in place in
    # the result. The peak (VmHWM) is compared with the bound after the input
    # is made, so that only the call's own growth counts beside the input.
    script = r"""
import sys, numpy, zelvo
def peak():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmHWM:"))
base = peak()
data = numpy.frombuffer(numpy.random.default_rng(1).bytes(200 << 20), dtype=numpy.uint8)
out = zelvo.encode(sys.argv[1], data, max_size=(1 << 31) - 1)
print(peak() - base, data.nbytes, len(out))
"""
    out = subprocess.run([sys.executable, "-c", script, recipe], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    grown, size, result = map(int, out.stdout.split())
    assert result > size // 2
    assert grown <= 1.1 * size + result


def test_a_decode_writes_its_result_once():
    # The decoded 200 MB beside the input and its encoded form, no copy of it.
    script = r"""
import sys, numpy, zelvo
def peak():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmHWM:"))
data = numpy.frombuffer(numpy.random.default_rng(1).bytes(200 << 20), dtype=numpy.uint8)
encoded = zelvo.encode(sys.argv[1], data, max_size=(1 << 31) - 1)
base = peak()
decoded = zelvo.decode(sys.argv[1], encoded, max_size=(1 << 31) - 1)
grown = peak() - base
assert memoryview(decoded) == memoryview(data)
print(grown, len(decoded))
"""
    for recipe in ("transpose:4", "zstd:3"):
        out = subprocess.run([sys.executable, "-c", script, recipe], capture_output=True, text=True, timeout=120)
        assert out.returncode == 0, out.stderr
        grown, result = map(int, out.stdout.split())
        assert grown <= 1.1 * result, recipe
