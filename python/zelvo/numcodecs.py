"""A numcodecs codec that runs a zelvo recipe on each chunk, for Zarr arrays.

>>> import zarr
>>> from zelvo.numcodecs import Zelvo
>>> z = zarr.open("data.zarr", mode="w", shape=(1000, 1000), chunks=(250, 1000), dtype="<f4",
...               compressor=Zelvo("xor:4,transpose:4,zlib"))
>>> z[:] = numpy.random.default_rng(1).standard_normal((1000, 1000)).cumsum(axis=1)

The codec's id is "zelvo"; it is registered when zelvo is imported, so that
Zarr reads the arrays it wrote from their metadata ({"id": "zelvo",
"recipe": ...}).

A chunk is encoded step after step. A step whose method refuses the chunk
(a method that must make its input shorter and does not) is left out, as the
encode pipeline leaves such data as it was; decoding undoes, last first, the
steps whose format tag the data begins with. A step is never left out when
its input already begins with its own tag, since its decoding would then be
ambiguous: such a chunk is refused with zelvo.Refused.
"""

import sys

import numcodecs
import numpy
from numcodecs.abc import Codec
from numcodecs.compat import ensure_contiguous_ndarray, ndarray_copy

import zelvo

__all__ = ["Zelvo"]


def _tag_of(step):
    """The four-byte format tag of a recipe step's method."""
    name = step.split(":", 1)[0].lower()
    for method in zelvo.methods():
        if method["name"] == name:
            return bytes([method["type_byte"]]) + b"ZLV"
    try:
        return bytes([int(name, 16)]) + b"ZLV"
    except ValueError:
        raise zelvo.Refused('unknown method "%s"' % name) from None


def _layout_of(dtype):
    """Element width (1, 2, 4 or 8) and ":be" for big-endian elements."""
    dtype = numpy.dtype(dtype)
    width = dtype.itemsize
    if dtype.kind == "c":
        width //= 2
    if width not in (1, 2, 4, 8):
        width = 1
    order = dtype.byteorder
    if order == "=":
        order = "<" if sys.byteorder == "little" else ">"
    return width, (":be" if order == ">" and width > 1 else "")


def _stacks_for(width, order, shape):
    """The transforms worth trying for elements of this layout."""
    stacks = ["delta:%d%s" % (width, order), "xor:%d" % width, "bit-planes:%d" % width]
    if width > 1:
        stacks += ["transpose:%d" % width, "delta:%d%s,transpose:%d" % (width, order, width),
                   "delta:%d:order=2%s,transpose:%d" % (width, order, width), "xor:%d,transpose:%d" % (width, width)]
    if len(shape) >= 2 and width <= 4 and shape[-1] > 1:
        stacks.append("grid:%d:row=%d%s" % (width, shape[-1], order))
    return stacks


class Zelvo(Codec):
    """Chunks encoded by a zelvo recipe ("delta:4,transpose:4,zlib").

    max_size is the size limit of a chunk's results (default 256 MiB).
    """

    codec_id = "zelvo"

    def __init__(self, recipe="zlib", max_size=None):
        if not isinstance(recipe, str) or recipe == "":
            raise ValueError("Zelvo needs a recipe such as \"delta:4,transpose:4,zlib\"")
        self.recipe = recipe
        self.max_size = max_size
        self._steps = recipe.split(",")
        self._tags = [_tag_of(step) for step in self._steps]

    def get_config(self):
        config = {"id": self.codec_id, "recipe": self.recipe}
        if self.max_size is not None:
            config["max_size"] = self.max_size
        return config

    @classmethod
    def from_config(cls, config):
        """The codec of a configuration that get_config wrote (its id included)."""
        config = dict(config)
        config.pop("id", None)
        return cls(**config)

    def encode(self, buf):
        data = ensure_contiguous_ndarray(buf)
        if data.nbytes == 0:
            return b""
        for step, tag in zip(self._steps, self._tags):
            try:
                data = zelvo.encode(step, data, max_size=self.max_size)
            except zelvo.Refused:
                if bytes(memoryview(data).cast("B")[:4]) == tag:
                    raise zelvo.Refused("Zelvo: the chunk refused by %s begins with its tag" % step) from None
        return data if isinstance(data, bytes) else bytes(memoryview(data).cast("B"))

    def decode(self, buf, out=None):
        data = ensure_contiguous_ndarray(buf)
        for step, tag in zip(reversed(self._steps), reversed(self._tags)):
            if bytes(memoryview(data).cast("B")[:4]) == tag:
                data = zelvo.decode(step, data, max_size=self.max_size)
        return ndarray_copy(data, out)

    def __repr__(self):
        return "Zelvo(recipe=%r)" % self.recipe

    @classmethod
    def for_array(cls, array, backend="zlib:9", sample_chunks=4, chunks=None, max_size=None):
        """A codec whose recipe is the best of a search over a sample of the
        array's chunks: the transforms that fit the dtype's element width and
        byte order (and its rows, for a 2-D array), each measured with the
        back-end on `sample_chunks` chunks spread over the array, then the
        back-end's own method.

        chunks: the chunk shape (default: the array's own `.chunks`, else the
        whole array as one chunk).
        """
        width, order = _layout_of(array.dtype)
        shape = tuple(array.shape)
        if chunks is None:
            chunks = getattr(array, "chunks", None)
            if chunks is not None and len(chunks) and isinstance(chunks[0], tuple):
                chunks = tuple(c[0] for c in chunks)
        if chunks is None or len(chunks) != len(shape):
            chunks = shape
        grid = [max(1, -(-n // max(1, c))) for n, c in zip(shape, chunks)]
        count = 1
        for g in grid:
            count *= g
        picks = sorted({int(i * count / sample_chunks) for i in range(min(sample_chunks, count))})
        stacks = _stacks_for(width, order, chunks)
        totals = {}
        for pick in picks:
            index = []
            for g in reversed(grid):
                index.append(pick % g)
                pick //= g
            index.reverse()
            region = tuple(slice(i * c, min((i + 1) * c, n)) for i, c, n in zip(index, chunks, shape))
            chunk = numpy.ascontiguousarray(numpy.asarray(array[region]))
            if chunk.nbytes == 0:
                continue
            for row in zelvo.explore(chunk, backends=[backend], stacks=stacks, frame=False):
                size = row[backend + "_size"]
                if row["accepted"] == "yes" and size is not None and row["round_trip"] in ("ok", ""):
                    totals.setdefault(row["candidate"], []).append(size)
        measured = {name: sum(sizes) for name, sizes in totals.items() if len(sizes) == len(picks)}
        best = min(measured, key=lambda name: (measured[name], name != "none")) if measured else "none"
        last = zelvo._zelvo._backend_method(backend)
        return cls(last if best == "none" else best + "," + last, max_size=max_size)


numcodecs.register_codec(Zelvo)
