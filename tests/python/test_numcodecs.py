import numpy
import pytest

import zelvo
from conftest import smooth_samples

numcodecs = pytest.importorskip("numcodecs")
from zelvo.numcodecs import Zelvo  # noqa: E402


def test_the_codec_is_registered_and_its_config_round_trips():
    codec = Zelvo("delta:4,transpose:4,zlib")
    config = codec.get_config()
    assert config == {"id": "zelvo", "recipe": "delta:4,transpose:4,zlib"}
    again = numcodecs.get_codec(config)
    assert isinstance(again, Zelvo) and again.recipe == codec.recipe
    assert Zelvo.from_config(Zelvo("zlib", max_size=1 << 20).get_config()).max_size == 1 << 20


def test_chunks_round_trip_and_match_encode():
    codec = Zelvo("delta:4,transpose:4,zlib")
    chunk = smooth_samples(40000, "<i4").reshape(200, 200)
    packed = codec.encode(chunk)
    assert packed == zelvo.encode("delta:4,transpose:4,zlib", chunk)
    assert numpy.array_equal(numpy.frombuffer(codec.decode(packed), dtype="<i4").reshape(200, 200), chunk)
    out = numpy.empty_like(chunk)
    codec.decode(packed, out=out)
    assert numpy.array_equal(out, chunk)


def test_a_step_that_refuses_a_chunk_is_left_out():
    codec = Zelvo("delta:1,rle")
    noise = numpy.random.default_rng(2).integers(0, 256, 5000, dtype=numpy.uint8)
    packed = codec.encode(noise)
    assert packed[:4] == b"aZLV"  # delta only: rle refused the chunk
    assert bytes(codec.decode(packed)) == noise.tobytes()


def test_zarr_writes_and_reads_an_array(tmp_path):
    zarr = pytest.importorskip("zarr")
    data = smooth_samples(400 * 300, "<u4").reshape(400, 300)
    z = zarr.open(str(tmp_path / "a.zarr"), mode="w", shape=data.shape, chunks=(100, 300), dtype=data.dtype,
                  compressor=Zelvo("delta:4,transpose:4,zlib"))
    z[:] = data
    back = zarr.open(str(tmp_path / "a.zarr"), mode="r")
    assert back.compressor.get_config()["recipe"] == "delta:4,transpose:4,zlib"
    assert numpy.array_equal(back[:], data)
    assert back.nbytes_stored < data.nbytes // 3


def test_for_array_takes_the_layout_from_the_dtype():
    little = Zelvo.for_array(smooth_samples(1 << 16, "<u2").reshape(256, 256), chunks=(64, 256))
    big = Zelvo.for_array(smooth_samples(1 << 16, ">u2").reshape(256, 256), chunks=(64, 256))
    assert little.recipe.endswith(",zlib") and little.recipe != "zlib"
    assert ":be" not in little.recipe
    data = smooth_samples(1 << 16, ">u2")
    assert bytes(big.decode(big.encode(data))) == data.tobytes()
    # The search tries the dtype's own layout among the rest: what it picks is
    # never larger than that layout's stack on the sampled chunks.
    sample = data.reshape(256, 256)[:64]
    dtype_stack = len(zelvo.encode("delta:2:be,zlib", sample))
    assert len(zelvo.encode(big.recipe, sample)) <= dtype_stack
