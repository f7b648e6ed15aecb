"""Zelvo: lossless transforms that help data compress, from Python.

Every function takes its data through the buffer protocol without a copy
(bytes, bytearray, memoryview, a C-contiguous NumPy array of any dtype) and
gives its result as bytes. The work runs without the GIL, so threads (and
Dask's threaded scheduler) run calls side by side; Ctrl+C stops a long call
within about 0.2 s with KeyboardInterrupt.

>>> import zelvo
>>> data = bytes(range(256)) * 64
>>> packed = zelvo.encode("delta:1,zlib", data)
>>> zelvo.auto_decode(packed) == data
True
>>> [layer["method"] for layer in zelvo.list_layers(packed)]
['zlib', 'delta']

Refusals raise a subclass of zelvo.Error: Refused (the input, recipe or
method), BadPayload (damaged data), TooLarge (past max_size) and OutOfMemory.
"""

from . import _zelvo
from ._zelvo import (
    DEFAULT_MAX_SIZE,
    BadPayload,
    Error,
    OutOfMemory,
    Refused,
    TooLarge,
    __version__,
)

__all__ = [
    "DEFAULT_MAX_SIZE",
    "BadPayload",
    "Error",
    "OutOfMemory",
    "Refused",
    "TooLarge",
    "__version__",
    "auto_decode",
    "compress",
    "decode",
    "decompress",
    "detect",
    "encode",
    "explore",
    "list_layers",
    "methods",
    "search",
]


def encode(recipe, data, *, max_size=None):
    """Encodes data with a recipe, one step after the other, as the encode
    pipeline stacks them; each step's result begins with its format tag.

    recipe: "zlib", "transpose:4", "delta:2:order=2,zlib" (docs/recipes.md).
    max_size: the size limit of each result (default 256 MiB, at most
    2147483647).

    >>> packed = zelvo.encode("transpose:4,zlib", numpy.arange(1000, dtype="<u4"))
    >>> packed[:4]
    b'PZLV'

    Raises Refused (an empty input, a recipe that does not parse, a payload the
    method's size rule refuses), TooLarge, OutOfMemory.
    """
    return _zelvo.encode(recipe, data, max_size=max_size)


def decode(method, data, *, max_size=None):
    """Decodes data that begins with the method's format tag. `method` is a
    method's name or type byte ("zlib", "0x50"), or a recipe, whose steps are
    undone last first (a parameterised step's payload carries its parameters).

    >>> zelvo.decode("transpose:4,zlib", zelvo.encode("transpose:4,zlib", b"abcdefgh" * 9)) == b"abcdefgh" * 9
    True

    Raises BadPayload (damaged, or of another method), TooLarge, Refused, OutOfMemory.
    """
    return _zelvo.decode(method, data, max_size=max_size)


def auto_decode(data, remove_crc=False, *, max_size=None, max_steps=None):
    """Undoes a whole stack: peels format tags while the data begins with one
    that automatic decoding decodes. With remove_crc, data that begins with a
    correct checksum word instead has the word dropped first.

    max_steps bounds the chain (default 100000): a chain still going at the
    bound raises Refused; one that comes back to an earlier result, BadPayload.

    >>> zelvo.auto_decode(zelvo.encode("rle,zlib", b"aaaa" * 100)) == b"aaaa" * 100
    True
    """
    return _zelvo.auto_decode(data, remove_crc, max_size=max_size, max_steps=max_steps)


def list_layers(data, remove_crc=False, *, max_size=None, max_steps=None):
    """The layers automatic decoding peels, outermost first: one dict per
    layer (type_byte, method, size_before, size_after, failed, error). A layer
    that failed ends the list; data without a decodable tag gives [].

    >>> [l["method"] for l in zelvo.list_layers(zelvo.encode("rle,zlib", b"a" * 99))]
    ['zlib', 'rle']
    """
    return _zelvo.list_layers(data, remove_crc, max_size=max_size, max_steps=max_steps)


def detect(data):
    """Guesses of the data's layout (element width, byte order, distance,
    rows, header length), best first, each with the recipe step that applies
    it and the share of the raw bytes' order-0 size it saves (score, 0..1).

    >>> zelvo.detect(numpy.arange(100000, dtype="<u2"))[0]["recipe"]
    'delta:2'
    """
    return _zelvo.detect(data)


def _typed_columns(columns, cells):
    """The CSV's texts as values: numbers in numeric columns (whole numbers
    where every value of the column is one), None for an empty cell."""
    typed = []
    for index, (name, numeric) in enumerate(columns):
        texts = [row[index] for row in cells]
        if not numeric:
            values = [t if t != "" else None for t in texts]
        elif all("." not in t and "e" not in t for t in texts):
            values = [int(t) if t != "" else None for t in texts]
        else:
            values = [float(t) if t != "" else None for t in texts]
        typed.append((name, values))
    return typed


def _frame_or_rows(typed, frame):
    if frame is not False:
        try:
            import pandas
        except ImportError:
            if frame:
                raise
        else:
            data = {}
            for name, values in typed:
                if values and all(isinstance(v, int) or v is None for v in values) and any(
                        isinstance(v, int) and not isinstance(v, bool) for v in values):
                    data[name] = pandas.array(values, dtype="Int64")
                else:
                    data[name] = values
            return pandas.DataFrame(data, columns=[name for name, _ in typed])
    count = len(typed[0][1]) if typed else 0
    return [{name: values[i] for name, values in typed} for i in range(count)]


def explore(data, backends=(), stacks=(), jobs=0, sizes_only=True, *, min_time=0.5, runs=1, sort=None,
            file="", frame=None):
    """Runs the experiment engine of `zelvo bench` over the data: no
    transform, every enabled method and each stack, each checked back through
    its decoder and measured by each back-end ("zlib:9", "zstd:19", "xz:9e",
    "brotli:11", "libdeflate:12").

    The rows come in `zelvo bench`'s order and columns (file, candidate,
    types, payload, tagged, ratio, accepted, reason, encode_mb_s, decode_mb_s,
    round_trip, then B_size, B_ratio, B_vs_none_pct, B_mb_s per back-end):
    a pandas DataFrame when pandas is installed (frame=False: a list of dicts).

    >>> table = zelvo.explore(samples, backends=["zstd:3"], stacks=["delta:2,transpose:2"])
    >>> table.sort_values("zstd:3_size").iloc[0]["candidate"]
    """
    columns, cells, _header, _csv = _zelvo._explore(
        data, list(backends), list(stacks), jobs, sizes_only, min_time, runs, sort or "", file)
    return _frame_or_rows(_typed_columns(columns, cells), frame)


def explore_csv(data, backends=(), stacks=(), jobs=0, sizes_only=True, *, min_time=0.5, runs=1, sort=None,
                file="", header=True):
    """The rows of explore() as the text `zelvo bench --csv` writes."""
    _columns, _cells, head, csv = _zelvo._explore(
        data, list(backends), list(stacks), jobs, sizes_only, min_time, runs, sort or "", file)
    return (head if header else "") + csv


def search(data, backend="zlib:9", depth=3, beam=4, *, sample=1 << 20, jobs=0):
    """Searches the chain of transforms that helps one back-end most, as
    `zelvo search` does (a beam search judged on a sample, the best confirmed
    on the whole data). Returns a dict: best (its recipe, "none" when no
    transform helps), best_size, none_size, sample_length, ranked (confirmed
    recipes, smallest first) and tried (every stack with its sizes).

    >>> zelvo.search(numpy.arange(1 << 18, dtype="<u4"), backend="zstd:19", depth=2)["best"]
    """
    return _zelvo.search(data, backend=backend, depth=depth, beam=beam, sample=sample, jobs=jobs)


def compress(data, recipe="auto", *, backend="zlib:9", depth=2, max_size=None):
    """Compresses data into one buffer that decompress() (and auto_decode,
    `zelvo auto-decode`, the window) restores. recipe="auto" searches the
    transforms that help the back-end most (auto_recipe) and ends the chain
    with the back-end's method; any other recipe is encoded as it is.

    >>> zelvo.decompress(zelvo.compress(b"abc" * 1000)) == b"abc" * 1000
    True
    """
    return _zelvo.compress(data, recipe, backend=backend, depth=depth, max_size=max_size)


def auto_recipe(data, *, backend="zlib:9", depth=2):
    """The recipe compress(data, "auto") writes with this back-end."""
    return _zelvo.auto_recipe(data, backend=backend, depth=depth)


def decompress(data, *, max_size=None, max_steps=None):
    """Restores what compress() made: the whole stack undone (auto_decode)."""
    return _zelvo.auto_decode(data, False, max_size=max_size, max_steps=max_steps)


def methods():
    """The methods in menu order, one dict each: type_byte, name (as recipes
    take it), method_name, encode_title, decode_title, enabled,
    auto_decodable, encodes, decodes, takes_parameters.

    >>> [m["name"] for m in zelvo.methods()][:2]
    ['zlib', 'rle']
    """
    return _zelvo.methods()


def _register_codec():
    try:
        from . import numcodecs as _codec  # noqa: F401  (registers codec id "zelvo")
    except ImportError:
        pass


_register_codec()
