from typing import Any, Iterable, Optional, TypedDict

# Any object with the buffer protocol in one C-contiguous block: bytes,
# bytearray, memoryview, a NumPy array of any dtype.
_Buffer = Any

__version__: str
DEFAULT_MAX_SIZE: int

class Error(Exception): ...
class Refused(Error, ValueError): ...
class BadPayload(Error, ValueError): ...
class TooLarge(Error): ...
class OutOfMemory(Error, MemoryError): ...

class Layer(TypedDict):
    type_byte: int
    method: str
    size_before: int
    size_after: int
    failed: bool
    error: Optional[str]

class LayoutGuess(TypedDict):
    recipe: str
    width: int
    big_endian: bool
    distance: int
    row_length: int
    predictor: int
    header_length: int
    score: float
    from_header: bool
    reason: str

class Method(TypedDict):
    type_byte: int
    name: str
    method_name: str
    encode_title: str
    decode_title: str
    enabled: bool
    auto_decodable: bool
    encodes: bool
    decodes: bool
    takes_parameters: bool

class SearchCandidate(TypedDict):
    recipe: str
    depth: int
    screen_size: Optional[int]
    proxy_size: Optional[int]
    final_size: Optional[int]
    proxy_seconds: float
    final_seconds: float
    refusal: Optional[str]

class SearchResult(TypedDict):
    best: str
    best_size: Optional[int]
    none_size: Optional[int]
    sample_length: int
    ranked: list[str]
    tried: list[SearchCandidate]

def encode(recipe: str, data: _Buffer, *, max_size: Optional[int] = ...) -> bytes: ...
def decode(method: str, data: _Buffer, *, max_size: Optional[int] = ...) -> bytes: ...
def auto_decode(data: _Buffer, remove_crc: bool = ..., *, max_size: Optional[int] = ...,
                max_steps: Optional[int] = ...) -> bytes: ...
def list_layers(data: _Buffer, remove_crc: bool = ..., *, max_size: Optional[int] = ...,
                max_steps: Optional[int] = ...) -> list[Layer]: ...
def detect(data: _Buffer) -> list[LayoutGuess]: ...
def explore(data: _Buffer, backends: Iterable[str] = ..., stacks: Iterable[str] = ..., jobs: int = ...,
            sizes_only: bool = ..., *, min_time: float = ..., runs: int = ..., sort: Optional[str] = ...,
            file: str = ..., frame: Optional[bool] = ...) -> Any: ...
def explore_csv(data: _Buffer, backends: Iterable[str] = ..., stacks: Iterable[str] = ..., jobs: int = ...,
                sizes_only: bool = ..., *, min_time: float = ..., runs: int = ..., sort: Optional[str] = ...,
                file: str = ..., header: bool = ...) -> str: ...
def search(data: _Buffer, backend: str = ..., depth: int = ..., beam: int = ..., *, sample: int = ...,
           jobs: int = ...) -> SearchResult: ...
def compress(data: _Buffer, recipe: str = ..., *, backend: str = ..., depth: int = ...,
             max_size: Optional[int] = ...) -> bytes: ...
def auto_recipe(data: _Buffer, *, backend: str = ..., depth: int = ...) -> str: ...
def decompress(data: _Buffer, *, max_size: Optional[int] = ..., max_steps: Optional[int] = ...) -> bytes: ...
def methods() -> list[Method]: ...
