// zelvo._zelvo: the compiled part of the Python package. Every function reads
// its data through the buffer protocol in place (no copy), runs the workbench's
// call with the GIL released, and gives its result as bytes. A call that may
// run long runs on a thread of its own while the calling thread looks for
// signals every 20 ms: Ctrl+C sets the call's cancel flag, the engines stop
// within about 0.2 s and the call raises KeyboardInterrupt.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "core/ByteSink.h"
#include "core/LargePages.h"
#include "core/SizeLimit.h"
#include "python/src/Calls.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/Recipe.h"

namespace py = pybind11;
using namespace zelvo;
using namespace zelvo::python;

namespace {

PyObject* gError = nullptr;
PyObject* gRefused = nullptr;
PyObject* gBadPayload = nullptr;
PyObject* gTooLarge = nullptr;
PyObject* gOutOfMemory = nullptr;

// A read-only view of the caller's object for the length of one call.
class InputBuffer {
 public:
  explicit InputBuffer(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_C_CONTIGUOUS) == 0) return;
    const bool isBuffer = PyObject_CheckBuffer(object.ptr()) != 0;
    PyErr_Clear();
    if (isBuffer)
      throw py::value_error(
          "zelvo: the data must be one C-contiguous block of memory; numpy.ascontiguousarray(a) makes one");
    throw py::type_error("zelvo: the data must be a bytes-like object (bytes, bytearray, memoryview, a NumPy array), not " +
                         std::string(Py_TYPE(object.ptr())->tp_name));
  }
  ~InputBuffer() { PyBuffer_Release(&view_); }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  ByteSpan Span() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

[[noreturn]] void RaiseFailure(const Failure& failure) {
  PyObject* type = gError;
  switch (failure.kind) {
    case FailureKind::Refused:
      type = gRefused;
      break;
    case FailureKind::BadPayload:
      type = gBadPayload;
      break;
    case FailureKind::TooLarge:
      type = gTooLarge;
      break;
    case FailureKind::OutOfMemory:
      type = gOutOfMemory;
      break;
    case FailureKind::Cancelled:
      type = PyExc_KeyboardInterrupt;
      break;
  }
  PyErr_SetString(type, failure.what());
  throw py::error_already_set();
}

[[noreturn]] void Raise(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    RaiseFailure(f);
  } catch (const std::bad_alloc&) {
    RaiseFailure(Failure(FailureKind::OutOfMemory, OutOfMemoryMessage("").text));
  } catch (const std::length_error&) {
    RaiseFailure(Failure(FailureKind::OutOfMemory, OutOfMemoryMessage("").text));
  }
}

// Inputs below this length end in milliseconds: they run on the calling
// thread (without the GIL), which saves a thread per call to small chunks.
constexpr std::size_t kInlineBelow = std::size_t{4} << 20;
// So do recipes of steps at memory speed while the steps times the input stay
// below this (a few milliseconds at 10 GB/s, about 0.13 s for the slowest, the
// grid's decoder): a thread of their own would cost them a tenth of their time.
constexpr std::size_t kInlineWorkBelow = std::size_t{48} << 20;

bool RunsInline(const std::string& recipe, std::size_t length) {
  if (length < kInlineBelow) return true;
  const std::size_t steps = MemorySpeedSteps(recipe);
  return steps != 0 && length < kInlineWorkBelow / steps;
}

// How often, in milliseconds, a waiting call looks for signals: a small part
// of the 0.2 s a Ctrl+C may take, and a GIL taken 50 times a second costs
// nothing measurable.
constexpr int kSignalPoll = 20;

// Runs `work` without the GIL under `limits`. Long work runs on a thread of its
// own; the caller waits, looking for signals every 20 ms, sets the cancel flag
// when a handler raised, waits for the work to stop (it reads the caller's
// buffer, so it is never walked away from) and raises the handler's exception.
template <typename R>
R RunReleased(std::function<R(const std::atomic<bool>&)> work, const Limits& limits, bool inlineCall) {
  std::atomic<bool> cancel{false};
  std::optional<R> result;
  std::exception_ptr failure;
  auto body = [&] {
    try {
      LimitScope scope(limits, cancel);
      result.emplace(work(cancel));
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (inlineCall) {
    {
      py::gil_scoped_release release;
      body();
    }
    if (failure) Raise(failure);
    return std::move(*result);
  }

  std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;
  PyObject* errorType = nullptr;
  PyObject* errorValue = nullptr;
  PyObject* errorTrace = nullptr;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    std::thread worker([&] {
      body();
      std::lock_guard lock(mutex);
      done = true;
      doneChanged.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!done) {
      if (doneChanged.wait_for(lock, std::chrono::milliseconds(kSignalPoll), [&] { return done; })) break;
      if (interrupted) continue;
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
          interrupted = true;
          cancel.store(true);
          PyErr_Fetch(&errorType, &errorValue, &errorTrace);
        }
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) {
    PyErr_Restore(errorType, errorValue, errorTrace);
    throw py::error_already_set();
  }
  if (failure) Raise(failure);
  return std::move(*result);
}

// Results at least this long are copied in parts whose pages are given back
// as soon as they are copied, so that a large result is not held twice.
constexpr std::size_t kCopyInParts = std::size_t{64} << 20;
constexpr std::size_t kPart = std::size_t{8} << 20;

void CopyGivingBack(Bytes& from, char* to) {
  const std::size_t n = from.size();
  if (n < kCopyInParts) {
    std::memcpy(to, from.data(), n);
    return;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(from.data());
  for (std::size_t done = 0; done < n;) {
    const std::size_t part = std::min(kPart, n - done);
    std::memcpy(to + done, from.data() + done, part);
    // Whole pages inside the copied part only: the allocator's own words lie
    // outside the buffer's bytes, and nothing reads these bytes again.
    const std::uintptr_t first = (base + done + page - 1) / page * page;
    const std::uintptr_t last = (base + done + part) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    done += part;
  }
}

// The bytes object a call's result is written into, made and resized with the
// GIL held while the codec itself runs without it. Fresh room of a large
// object is memory the system gives only once it is written (and asked for
// in large pages), so room reserved for a bound and given back unwritten is
// never held. A failed resize loses the object (the call then fails as out of
// memory and shows nothing of it).
class BytesSink final : public ByteSink {
 public:
  BytesSink() = default;
  // With the GIL held, as every object of a call is let go.
  ~BytesSink() override { Py_XDECREF(object_); }
  BytesSink(const BytesSink&) = delete;
  BytesSink& operator=(const BytesSink&) = delete;

  std::uint8_t* Resize(std::size_t n) override {
    if (n > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
    py::gil_scoped_acquire gil;
    const auto length = static_cast<Py_ssize_t>(n);
    if (object_ == nullptr) {
      object_ = PyBytes_FromStringAndSize(nullptr, length);
      if (object_ != nullptr) AdviseLargePagesAround(PyBytes_AS_STRING(object_), n);
    } else if (PyBytes_GET_SIZE(object_) != length) {
      _PyBytes_Resize(&object_, length);
    }
    if (object_ == nullptr) {
      PyErr_Clear();
      throw std::bad_alloc();
    }
    return Data();
  }
  std::uint8_t* Data() override {
    return object_ == nullptr ? nullptr : reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(object_));
  }
  std::size_t Size() const override {
    return object_ == nullptr ? 0 : static_cast<std::size_t>(PyBytes_GET_SIZE(object_));
  }
  void Take(Bytes&& bytes) override {
    Resize(bytes.size());
    CopyGivingBack(bytes, PyBytes_AS_STRING(object_));
    Bytes().swap(bytes);
  }

  // The result, with the GIL held; an empty one when nothing was written.
  py::bytes Release() {
    if (object_ == nullptr) return py::bytes();
    return py::reinterpret_steal<py::bytes>(std::exchange(object_, nullptr));
  }

 private:
  PyObject* object_ = nullptr;
};

py::bytes ToBytes(Bytes&& bytes) {
  PyObject* object = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes.size()));
  if (object == nullptr) throw py::error_already_set();
  char* to = PyBytes_AS_STRING(object);
  {
    py::gil_scoped_release release;
    CopyGivingBack(bytes, to);
    Bytes().swap(bytes);
  }
  return py::reinterpret_steal<py::bytes>(object);
}

// max_size and max_steps: None for the programs' defaults, else a whole number.
Limits LimitsOf(const py::object& maxSize, const py::object& maxSteps) {
  Limits limits;
  if (!maxSize.is_none()) {
    const long long size = maxSize.cast<long long>();
    if (size < 1 || static_cast<unsigned long long>(size) > kLargestSizeLimit)
      throw py::value_error("zelvo: max_size takes 1 to 2147483647 bytes");
    limits.maxSize = static_cast<std::size_t>(size);
  }
  if (!maxSteps.is_none()) {
    const long long steps = maxSteps.cast<long long>();
    if (steps < 1 || steps > 1'000'000'000) throw py::value_error("zelvo: max_steps takes 1 to 1000000000");
    limits.maxSteps = static_cast<int>(steps);
  }
  return limits;
}

py::list LayersOf(const std::vector<Layer>& layers) {
  py::list list;
  for (const Layer& layer : layers) {
    py::dict d;
    d["type_byte"] = layer.typeByte;
    d["method"] = layer.method;
    d["size_before"] = layer.sizeBefore;
    d["size_after"] = layer.sizeAfter;
    d["failed"] = layer.failed;
    d["error"] = layer.failed ? py::object(py::str(layer.error)) : py::object(py::none());
    list.append(d);
  }
  return list;
}

py::object SizeOrNone(const std::optional<std::size_t>& size) {
  return size ? py::object(py::int_(*size)) : py::object(py::none());
}

py::dict SearchDict(const SearchResult& result) {
  py::list tried;
  for (const SearchCandidate& c : result.tried) {
    py::dict d;
    d["recipe"] = RecipeOf(c.stack);
    d["depth"] = c.depth;
    d["screen_size"] = SizeOrNone(c.screenSize);
    d["proxy_size"] = SizeOrNone(c.proxySize);
    d["final_size"] = SizeOrNone(c.finalSize);
    d["proxy_seconds"] = c.proxySeconds;
    d["final_seconds"] = c.finalSeconds;
    d["refusal"] = c.refusal.empty() ? py::object(py::none()) : py::object(py::str(c.refusal));
    tried.append(d);
  }
  py::list ranked;
  for (std::size_t i : result.ranked) ranked.append(RecipeOf(result.tried[i].stack));
  py::dict d;
  d["best"] = RecipeOf(result.Best()->stack);
  d["best_size"] = SizeOrNone(result.Best()->finalSize);
  const SearchCandidate* none = result.None();
  d["none_size"] = none != nullptr ? SizeOrNone(none->finalSize) : py::object(py::none());
  d["sample_length"] = result.sampleLength;
  d["ranked"] = ranked;
  d["tried"] = tried;
  return d;
}

void AddExceptions(py::module_& m) {
  gError = PyErr_NewExceptionWithDoc("zelvo.Error", "Every refusal of a zelvo call.", PyExc_Exception, nullptr);
  auto sub = [&](const char* name, const char* doc, PyObject* other) {
    py::tuple bases = other != nullptr ? py::make_tuple(py::handle(gError), py::handle(other))
                                       : py::make_tuple(py::handle(gError));
    return PyErr_NewExceptionWithDoc(name, doc, bases.ptr(), nullptr);
  };
  gRefused = sub("zelvo.Refused",
                 "The input, recipe or method was refused before or after the codec ran (an empty input, a payload "
                 "not shorter than its source where the method requires it, an unknown or disabled method).",
                 PyExc_ValueError);
  gBadPayload = sub("zelvo.BadPayload", "The encoded data is damaged or not of the method named.", PyExc_ValueError);
  gTooLarge = sub("zelvo.TooLarge", "The result would pass the size limit (max_size).", nullptr);
  gOutOfMemory = sub("zelvo.OutOfMemory", "A buffer the call needed could not be had.", PyExc_MemoryError);
  m.attr("Error") = py::handle(gError);
  m.attr("Refused") = py::handle(gRefused);
  m.attr("BadPayload") = py::handle(gBadPayload);
  m.attr("TooLarge") = py::handle(gTooLarge);
  m.attr("OutOfMemory") = py::handle(gOutOfMemory);
}

}  // namespace

PYBIND11_MODULE(_zelvo, m) {
  m.doc() = "The compiled calls of the zelvo package; import zelvo instead.";
  m.attr("__version__") = ZELVO_VERSION;
  m.attr("DEFAULT_MAX_SIZE") = kDefaultSizeLimit;
  AddExceptions(m);

  m.def(
      "encode",
      [](const std::string& recipe, py::handle data, const py::object& maxSize) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        BytesSink out;
        RunReleased<bool>(
            [&](const std::atomic<bool>& cancel) {
              EncodeRecipe(recipe, span, out, cancel);
              return true;
            },
            LimitsOf(maxSize, py::none()), RunsInline(recipe, span.size()));
        return out.Release();
      },
      py::arg("recipe"), py::arg("data"), py::kw_only(), py::arg("max_size") = py::none());

  m.def(
      "decode",
      [](const std::string& method, py::handle data, const py::object& maxSize) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        BytesSink out;
        RunReleased<bool>(
            [&](const std::atomic<bool>& cancel) {
              DecodeRecipe(method, span, out, cancel);
              return true;
            },
            LimitsOf(maxSize, py::none()), RunsInline(method, span.size()));
        return out.Release();
      },
      py::arg("method"), py::arg("data"), py::kw_only(), py::arg("max_size") = py::none());

  m.def(
      "auto_decode",
      [](py::handle data, bool removeCrc, const py::object& maxSize, const py::object& maxSteps) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        Peeled peeled = RunReleased<Peeled>(
            [&](const std::atomic<bool>& cancel) { return AutoDecode(span, removeCrc, true, cancel); },
            LimitsOf(maxSize, maxSteps), false);
        return ToBytes(std::move(peeled.bytes));
      },
      py::arg("data"), py::arg("remove_crc") = false, py::kw_only(), py::arg("max_size") = py::none(),
      py::arg("max_steps") = py::none());

  m.def(
      "list_layers",
      [](py::handle data, bool removeCrc, const py::object& maxSize, const py::object& maxSteps) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        const Peeled peeled = RunReleased<Peeled>(
            [&](const std::atomic<bool>& cancel) {
              Peeled p = AutoDecode(span, removeCrc, false, cancel);
              p.bytes = Bytes();
              return p;
            },
            LimitsOf(maxSize, maxSteps), false);
        return LayersOf(peeled.layers);
      },
      py::arg("data"), py::arg("remove_crc") = false, py::kw_only(), py::arg("max_size") = py::none(),
      py::arg("max_steps") = py::none());

  m.def(
      "detect",
      [](py::handle data) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        const DetectReport report = RunReleased<DetectReport>(
            [&](const std::atomic<bool>&) { return Detect(span); }, Limits{}, span.size() < kInlineBelow);
        py::list guesses;
        for (const LayoutGuess& g : report.guesses) {
          py::dict d;
          d["recipe"] = PrintStep(g.Step());
          d["width"] = g.width;
          d["big_endian"] = g.bigEndian;
          d["distance"] = g.distance;
          d["row_length"] = g.rowLength;
          d["predictor"] = g.predictor;
          d["header_length"] = g.headerLength;
          d["score"] = g.score;
          d["from_header"] = g.fromHeader;
          d["reason"] = g.reason;
          guesses.append(d);
        }
        return guesses;
      },
      py::arg("data"));

  m.def(
      "_explore",
      [](py::handle data, std::vector<std::string> backends, std::vector<std::string> stacks, int jobs, bool sizesOnly,
         double minTime, int runs, std::string sort, std::string file) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        ExploreCall call{std::move(backends), std::move(stacks), jobs, sizesOnly, minTime, runs, std::move(sort),
                         std::move(file)};
        const ExploreOutput out = RunReleased<ExploreOutput>(
            [&](const std::atomic<bool>& cancel) { return Explore(span, call, cancel); }, Limits{}, false);
        py::list columns;
        for (const ExploreColumn& c : out.columns) columns.append(py::make_tuple(c.name, c.numeric));
        return py::make_tuple(columns, out.cells, out.header, out.csv);
      },
      py::arg("data"), py::arg("backends"), py::arg("stacks"), py::arg("jobs"), py::arg("sizes_only"),
      py::arg("min_time"), py::arg("runs"), py::arg("sort"), py::arg("file"));

  m.def(
      "search",
      [](py::handle data, std::string backend, int depth, int beam, std::size_t sample, int jobs) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        const SearchCall call{std::move(backend), depth, beam, sample, jobs};
        const SearchResult result = RunReleased<SearchResult>(
            [&](const std::atomic<bool>& cancel) { return Search(span, call, cancel); }, Limits{}, false);
        return SearchDict(result);
      },
      py::arg("data"), py::kw_only(), py::arg("backend") = "zlib:9", py::arg("depth") = 3, py::arg("beam") = 4,
      py::arg("sample") = std::size_t{1} << 20, py::arg("jobs") = 0);

  m.def(
      "compress",
      [](py::handle data, const std::string& recipe, std::string backend, int depth, const py::object& maxSize) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        const SearchCall call{std::move(backend), depth, 4, std::size_t{1} << 20, 0};
        BytesSink out;
        RunReleased<bool>(
            [&](const std::atomic<bool>& cancel) {
              const std::string chosen = recipe == "auto" ? AutoRecipe(span, call, cancel) : recipe;
              EncodeRecipe(chosen, span, out, cancel);
              return true;
            },
            LimitsOf(maxSize, py::none()), false);
        return out.Release();
      },
      py::arg("data"), py::arg("recipe") = "auto", py::kw_only(), py::arg("backend") = "zlib:9", py::arg("depth") = 2,
      py::arg("max_size") = py::none());

  m.def(
      "auto_recipe",
      [](py::handle data, std::string backend, int depth) {
        InputBuffer input(data);
        const ByteSpan span = input.Span();
        const SearchCall call{std::move(backend), depth, 4, std::size_t{1} << 20, 0};
        return RunReleased<std::string>([&](const std::atomic<bool>& cancel) { return AutoRecipe(span, call, cancel); },
                                        Limits{}, false);
      },
      py::arg("data"), py::kw_only(), py::arg("backend") = "zlib:9", py::arg("depth") = 2);

  m.def(
      "_explore_columns",
      [](const std::vector<std::string>& backends) {
        try {
          return ExploreColumns(backends);
        } catch (const Failure& failure) {
          RaiseFailure(failure);
        }
      },
      py::arg("backends"));

  m.def(
      "_backend_method",
      [](const std::string& backend) {
        try {
          return BackendMethod(backend);
        } catch (const Failure& failure) {
          RaiseFailure(failure);
        }
      },
      py::arg("backend"));

  m.def("methods", [] {
    py::list list;
    for (const MethodRow& row : MethodTable()) {
      py::dict d;
      d["type_byte"] = row.typeByte;
      d["name"] = std::string(row.cliName);
      d["method_name"] = std::string(row.methodName);
      d["encode_title"] = std::string(row.encodeTitle);
      d["decode_title"] = std::string(row.decodeTitle);
      d["enabled"] = row.menu.enabled;
      d["auto_decodable"] = row.autoDecodable;
      d["encodes"] = row.encode != nullptr;
      d["decodes"] = row.decode != nullptr;
      d["takes_parameters"] = row.encodeWithParams != nullptr;
      list.append(d);
    }
    return list;
  });
}
