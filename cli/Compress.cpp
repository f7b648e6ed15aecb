#include "cli/Compress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/BlockFiles.h"
#include "cli/ConsolePort.h"
#include "cli/Jobs.h"
#include "core/FileIO.h"
#include "core/Interrupts.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/FileCommands.h"
#include "workbench/PlainWords.h"
#include "workbench/StackSearch.h"
#include "workbench/Steps.h"

namespace zelvo {

namespace {

namespace fs = std::filesystem;

// --rm of a container: INPUT goes only once OUTPUT has read back as it
// (`readsBack`), so that a bad write never costs the file.
int RemoveInputOnceVerified(const Job& job, bool readsBack, ConsolePort& port, std::ostream& messages) {
  if (!readsBack) {
    messages << port.Line(job.output + " did not read back as written; " + job.input + " is kept") << '\n';
    return kExitFailed;
  }
  std::error_code ec;
  if (!fs::remove(job.input, ec)) {
    messages << port.Line("could not remove it: " + ec.message()) << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

constexpr std::string_view kSuffix = ".zlv";

// A back-end as `compress --then` takes it: the recipe step of a method that
// is one (zlib, zstd, xz, brotli), and the same as the stack search measures it.
struct Backend {
  MethodStep layer;
  BackendSpec measured;
};

std::optional<Backend> ParseThen(const std::string& text, std::string* why) {
  const auto steps = ParseSteps(text, why);
  if (!steps) return std::nullopt;
  const std::string_view name = steps->empty() ? std::string_view() : steps->front()->cliName;
  if (steps->size() != 1 || (name != "zlib" && name != "zstd" && name != "xz" && name != "brotli")) {
    *why = "\"" + text + "\" is not one back-end: zlib, zstd:1-22, xz:0-9[e] or brotli:0-11";
    return std::nullopt;
  }
  const MethodStep layer = steps->front();
  auto measured = ParseBackend(PrintMethodStep(layer), why);
  if (!measured) return std::nullopt;
  return Backend{layer, *measured};
}

// The chain of a RECIPE over `source`, step by step through the encode rule. A
// step the rule refuses (a payload not smaller than its input, for the
// classic methods) is left out and said on `messages`, so that a file is never
// refused for what the back-end stores anyway.
Bytes ApplyRecipe(const std::vector<MethodStep>& steps, ByteSpan source, std::vector<MethodStep>& kept,
                  ConsolePort& port, std::ostream& messages) {
  Bytes current(source.begin(), source.end());
  for (const MethodStep& step : steps) {
    if (current.empty()) break;
    StepResult r = EncodeStep(step, current);
    if (!r.Ok()) {
      messages << port.Line(PrintMethodStep(step) + " left out: " + ConsolePort::StepWhy(*step.row, r, false)) << '\n';
      continue;
    }
    current = std::move(r.bytes);
    kept.push_back(step);
  }
  return current;
}

// The layer of a back-end over the chain's output. An empty input, which the
// encode rule refuses as the window does, has the library's own empty stream.
std::optional<Bytes> BackendLayerOver(const MethodStep& layer, ByteSpan chained, std::string* why) {
  if (chained.empty()) return Tagged(layer->Tag(), EncodePayload(layer, chained));
  StepResult r = EncodeStep(layer, chained);
  if (!r.Ok()) {
    *why = PrintMethodStep(layer) + ": " + ConsolePort::StepWhy(*layer.row, r, false, "refused");
    return std::nullopt;
  }
  return std::move(r.bytes);
}

// The finished file of one candidate: its recipe (for messages) and bytes,
// and the chain and back-end that made it.
struct Candidate {
  std::string recipe;
  Bytes bytes;
  std::vector<MethodStep> chain;  // before the back-end
  MethodStep layer;               // the back-end's layer
};

// What compress tries on a buffer: a RECIPE or the stack search's chain (or
// none) before each back-end.
struct Choice {
  const std::vector<MethodStep>& recipe;
  const std::vector<Backend>& backends;
  bool autoChain = false;
  bool verbose = false;
  int searchJobs = 0;  // the stack search's workers; 0: one per processor
};

// The back-end that stores what every back-end asked for refused (a zlib
// stream is never shorter than incompressible bytes; a zstd frame stores them
// as they are, with a few bytes of framing).
const MethodStep& StoredFallback() {
  static const MethodStep layer = [] {
    std::string why;
    return ParseSteps("zstd:1", &why)->front();
  }();
  return layer;
}

// The smallest candidate of `choice` over `source`; nothing when no back-end,
// not even the fallback, stores it (`lastRefusal` says why). With `progress`
// the stack search's stages are shown there.
std::optional<Candidate> BestCandidate(const Choice& choice, const std::shared_ptr<const Bytes>& source,
                                       ConsolePort& port, std::ostream& messages, std::ostream* progress,
                                       const std::string& shown, std::string& lastRefusal) {
  std::vector<MethodStep> kept;
  const Bytes fromRecipe = choice.recipe.empty() ? Bytes() : ApplyRecipe(choice.recipe, *source, kept, port, messages);
  const ByteSpan afterRecipe = choice.recipe.empty() ? ByteSpan(*source) : ByteSpan(fromRecipe);
  std::optional<Candidate> best;
  for (const Backend& backend : choice.backends) {
    std::vector<MethodStep> chain = kept;
    Bytes searched;
    ByteSpan chained = afterRecipe;
    if (choice.autoChain && !source->empty()) {
      SearchSettings settings;
      settings.backend = backend.measured;
      settings.jobs = choice.searchJobs;
      SearchObserver observer;
      if (progress != nullptr)
        observer.progress = [&](const SearchProgress& p) {
          *progress << "\r" << shown << ": before " << backend.measured.name << ", " << p.stage << " " << p.done << "/"
                    << p.total << "\x1b[K" << std::flush;
        };
      const std::atomic<bool> never{false};
      const SearchResult result = RunStackSearch(source, settings, observer, never);
      if (progress != nullptr) *progress << "\r\x1b[K" << std::flush;
      if (const SearchCandidate* winner = result.Best(); winner != nullptr && !winner->stack.steps.empty()) {
        ChainOutput out;
        if (result.bestOutput)
          out.bytes = *result.bestOutput;
        else
          out = ApplyChain(winner->stack, *source);
        if (!out.refusal) {
          searched = std::move(out.bytes);
          chained = searched;
          chain = winner->stack.steps;
        }
      }
    }
    auto layered = BackendLayerOver(backend.layer, chained, &lastRefusal);
    if (!layered) continue;
    std::vector<MethodStep> whole = chain;
    whole.push_back(backend.layer);
    if (choice.verbose)
      messages << port.Line(PrintSteps(whole) + ": " + std::to_string(layered->size()) + " bytes") << '\n';
    if (!best || layered->size() < best->bytes.size())
      best = Candidate{PrintSteps(whole), std::move(*layered), std::move(chain), backend.layer};
  }
  if (best) return best;
  std::string why;
  auto stored = BackendLayerOver(StoredFallback(), afterRecipe, &why);
  if (!stored) return std::nullopt;
  std::vector<MethodStep> whole = kept;
  whole.push_back(StoredFallback());
  messages << port.Line(lastRefusal + "; stored as " + PrintSteps(whole) + " instead") << '\n';
  return Candidate{PrintSteps(whole), std::move(*stored), std::move(kept), StoredFallback()};
}

// One block under a chain chosen on the sample: its steps (one the encode rule
// refuses on this block is left out, as for a RECIPE), then its back-end, or
// the first of the others that stores the block.
bool EncodeWithChain(const Candidate& plan, const std::vector<Backend>& backends, ByteSpan block, Bytes& tagged,
                     std::string& why) {
  std::ostringstream quiet;
  ConsolePort port(quiet);
  std::vector<MethodStep> kept;
  const Bytes chainedBytes = plan.chain.empty() ? Bytes() : ApplyRecipe(plan.chain, block, kept, port, quiet);
  const ByteSpan chained = plan.chain.empty() ? block : ByteSpan(chainedBytes);
  std::vector<MethodStep> layers{plan.layer};
  for (const Backend& b : backends) layers.push_back(b.layer);
  layers.push_back(StoredFallback());
  for (const MethodStep& layer : layers)
    if (auto layered = BackendLayerOver(layer, chained, &why)) {
      tagged = std::move(*layered);
      return true;
    }
  return false;
}

// A sample of the file for choosing one chain for all its blocks: a block's
// length in four pieces from its start to its end, each at a multiple of 4096
// bytes so that elements and rows keep their alignment.
std::optional<Bytes> SampleOf(const std::string& path, std::uint64_t length, std::size_t blockSize, std::string& why) {
  FileReader reader;
  if (const FileStatus opened = reader.Open(path); !opened) {
    why = opened.message;
    return std::nullopt;
  }
  constexpr int kPieces = 4;
  const std::size_t piece = blockSize / kPieces;
  Bytes sample;
  sample.reserve(blockSize);
  if (piece == 0) {
    sample.resize(blockSize);
    FileStatus status;
    sample.resize(reader.Read(sample.data(), blockSize, status));
    return sample;
  }
  for (int i = 0; i < kPieces; ++i) {
    std::uint64_t at = (length - piece) / (kPieces - 1) * static_cast<std::uint64_t>(i);
    at -= at % 4096;
    const std::size_t had = sample.size();
    sample.resize(had + piece);
    const ssize_t got = ::pread(reader.Fd(), sample.data() + had, piece, static_cast<off_t>(at));
    if (got < 0) {
      why = std::string("Can not read \"") + path + "\": " + std::strerror(errno);
      return std::nullopt;
    }
    sample.resize(had + static_cast<std::size_t>(got));
  }
  return sample;
}

std::string OutputOf(const std::string& input, bool toStdout, const std::string& outputDir, bool compressing) {
  if (toStdout || (input == "-" && outputDir.empty())) return "-";
  std::string name = input == "-" ? "stdin" : input;
  if (compressing) {
    name += kSuffix;
  } else {
    name.resize(name.size() - kSuffix.size());
  }
  if (outputDir.empty()) return name;
  return (fs::path(outputDir) / fs::path(name).filename()).string();
}

bool EndsWithSuffix(const std::string& name) {
  return name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// With --rm: the input is removed once the published OUTPUT reads back as the
// bytes that were meant for it; standard input and output are never removed.
bool RemoveAfterVerifiedWrite(const Job& job, ByteSpan written, ConsolePort& port, std::ostream& messages) {
  if (job.input == "-" || job.output == "-") return true;
  Bytes back;
  if (!ReadFile(job.output, back, written.size() + 1) || back.size() != written.size() ||
      !std::equal(back.begin(), back.end(), written.begin())) {
    messages << port.Line(job.output + " did not read back as written; " + job.input + " is kept") << '\n';
    return false;
  }
  std::error_code ec;
  if (!fs::remove(job.input, ec)) {
    messages << port.Line("could not remove it: " + ec.message()) << '\n';
    return false;
  }
  return true;
}

// The jobs of FILEs, or nothing (said on `err`) when -o DIR cannot be had.
std::optional<std::vector<Job>> JobsOfFiles(const std::vector<std::string>& files, bool toStdout,
                                            const OutputOptions& output, bool compressing, std::ostream& err) {
  if (!output.outputDir.empty()) {
    std::error_code ec;
    fs::create_directories(output.outputDir, ec);
    if (!fs::is_directory(output.outputDir, ec)) {
      err << "zelvo: " << output.outputDir << ": not a folder that can be written to\n";
      return std::nullopt;
    }
  }
  std::vector<Job> jobs;
  for (const std::string& file : files) jobs.push_back({file, OutputOf(file, toStdout, output.outputDir, compressing)});
  return jobs;
}

bool ShowsProgress(std::size_t files, const OutputOptions& output) {
  return isatty(STDERR_FILENO) != 0 && (files == 1 || output.jobs == 1);
}

// A file past one block, written as a container: each block with the chain
// chosen on a sample of the file, or with --per-block each with its own.
int CompressBlocks(const Job& job, std::uint64_t length, StreamHead* stream, const CompressOptions& options,
                   const Choice& choice, unsigned workers, bool progress, ConsolePort& port, std::ostream& messages,
                   std::ostream& err) {
  // Refused before the sample's search, as before any work.
  if (const auto refusal = OutputRefusal(job.output, options.output.force, true)) {
    messages << "zelvo: " << ShownName(job.output) << ": " << *refusal << '\n';
    return kExitFailed;
  }
  BlockWrite how;
  how.blockSize = options.blockSize;
  how.perBlock = options.perBlock;
  how.workers = workers;
  how.force = options.output.force;
  how.progress = progress;
  BlockEncoder encode;
  std::optional<Candidate> plan;
  if (!options.perBlock) {
    std::string why;
    // A stream cannot be read ahead: its first block is the sample.
    const auto sample =
        stream != nullptr ? std::optional<Bytes>(Bytes(stream->head.begin(), stream->head.begin() + options.blockSize))
                          : SampleOf(job.input, length, options.blockSize, why);
    if (!sample) {
      messages << port.Line(why) << '\n';
      return kExitFailed;
    }
    std::string lastRefusal;
    std::ostringstream quiet;
    ConsolePort quietPort(quiet);
    plan = BestCandidate(choice, std::make_shared<const Bytes>(std::move(*sample)), quietPort, quiet,
                         progress ? &err : nullptr, ShownName(job.input), lastRefusal);
    if (!plan) {
      messages << port.Line("no back-end could store it: " + lastRefusal) << '\n';
      return kExitFailed;
    }
    if (options.verbose) messages << port.Line("chosen on a sample: " + plan->recipe) << '\n';
    plan->bytes = Bytes();
    encode = [&](std::uint64_t, ByteSpan block, Bytes& tagged, std::string& why) {
      return EncodeWithChain(*plan, choice.backends, block, tagged, why);
    };
  } else {
    encode = [&](std::uint64_t, ByteSpan block, Bytes& tagged, std::string& why) {
      std::ostringstream quiet;
      ConsolePort quietPort(quiet);
      // The blocks' workers share the processors: each block's search runs on one.
      const Choice own{choice.recipe, choice.backends, choice.autoChain, false, workers > 1 ? 1 : 0};
      auto best = BestCandidate(own, std::make_shared<const Bytes>(block.begin(), block.end()), quietPort, quiet,
                                nullptr, {}, why);
      if (!best) return false;
      tagged = std::move(best->bytes);
      return true;
    };
  }
  const int code = stream != nullptr ? WriteBlockContainer(*stream, job, how, encode, port, messages)
                                     : WriteBlockContainer(job, how, encode, port, messages);
  if (code != kExitOk) return code;
  if (options.verbose && stream == nullptr)
    messages << port.Line(std::to_string(length) + " bytes in blocks of " + std::to_string(options.blockSize) +
                          ", each block verified")
             << '\n';
  // As for one buffer: the input goes only once OUTPUT reads back as it.
  if (options.removeInput && !IsStreamInput(job.input) && job.output != "-") {
    return RemoveInputOnceVerified(job, ContainerReadsBackAs(job.output, job.input), port, messages);
  }
  return kExitOk;
}

}  // namespace

MethodStep BackendLayer(const BackendSpec& backend) {
  const char* name = "zlib";
  if (backend.kind == BackendKind::Zstd) name = "zstd";
  if (backend.kind == BackendKind::Xz) name = "xz";
  if (backend.kind == BackendKind::Brotli) name = "brotli";
  const MethodRow& row = *FindMethodByName(name);
  if (row.encodeWithParams == nullptr) return StepOf(row);
  StepParams params;
  params.level = backend.level;
  params.extreme = backend.extreme;
  return BindStep(row, params, nullptr).value_or(StepOf(row));
}

bool AutoDecodesTo(ByteSpan encoded, ByteSpan original) {
  if (std::equal(encoded.begin(), encoded.end(), original.begin(), original.end())) return true;
  std::ostringstream quiet;
  ConsolePort port(quiet);
  port.SetQuiet(true);
  port.SetAnswerer([](const Message& m) {
    if (m.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
    return m.title == "Auto Decode / DeCompress Warning" ? MessageAnswer::Yes : MessageAnswer::No;
  });
  WorkbenchState state;
  state.Source.SetContent(encoded);
  const AutoDecodeOutcome outcome = CommandAutoDecode(state, port);
  const ByteSpan decoded = state.Target.View();
  return outcome.Complete() && outcome.goodSteps > 0 &&
         std::equal(decoded.begin(), decoded.end(), original.begin(), original.end());
}

int RunCompress(const CompressOptions& options, std::ostream&, std::ostream& err) {
  std::vector<std::string> files = options.words;
  std::vector<MethodStep> recipe;
  std::string why;
  std::error_code ec;
  if (!options.autoChain && files.size() >= 2 && !fs::exists(files.front(), ec)) {
    if (const auto steps = ParseSteps(files.front(), &why)) {
      recipe = *steps;
      files.erase(files.begin());
    }
  }
  if (files.empty()) {
    err << "zelvo: give the FILEs to compress\n";
    return kExitUsage;
  }
  std::vector<Backend> backends;
  for (const std::string& text : options.then.empty() ? std::vector<std::string>{"zstd:19", "xz:9e"} : options.then) {
    auto backend = ParseThen(text, &why);
    if (!backend) {
      err << "zelvo: --then: " << why << '\n';
      return kExitUsage;
    }
    backends.push_back(std::move(*backend));
  }
  if (options.toStdout && !options.output.outputDir.empty()) {
    err << "zelvo: choose one of -c and -o DIR\n";
    return kExitUsage;
  }
  // One file of this format holds one file: several on standard output could not be told apart.
  if (options.toStdout && files.size() > 1) {
    err << "zelvo: -c takes one FILE\n";
    return kExitUsage;
  }
  const auto jobs = JobsOfFiles(files, options.toStdout, options.output, true, err);
  if (!jobs) return kExitUsage;
  const bool progress = ShowsProgress(jobs->size(), options.output);
  const Choice choice{recipe, backends, options.autoChain, options.verbose};
  const unsigned workers = BlockWorkers(options.output, jobs->size());

  return RunJobs(*jobs, options.output, err, [&](const Job& job, std::ostream& messages) {
    ConsolePort port(messages, ShownName(job.input));
    if (const auto length = LengthPastABlock(job.input, options.blockSize))
      return CompressBlocks(job, *length, nullptr, options, choice, workers, progress, port, messages, err);
    std::shared_ptr<const Bytes> source;
    if (IsStreamInput(job.input)) {
      // A stream of more than one block is a container of unknown total.
      if (const auto refusal = OutputRefusal(job.output, options.output.force, true)) {
        messages << "zelvo: " << ShownName(job.output) << ": " << *refusal << '\n';
        return kExitFailed;
      }
      std::string why;
      auto stream = ReadStreamHead(job.input, options.blockSize, why);
      if (!stream) {
        messages << port.Line(why) << '\n';
        return kExitFailed;
      }
      if (stream->head.size() > options.blockSize)
        return CompressBlocks(job, 0, &*stream, options, choice, workers, progress, port, messages, err);
      source = std::make_shared<const Bytes>(std::move(stream->head));
    } else {
      WorkbenchState state;
      if (!StartJob(job, options.output.force, true, kMaxOpenFileLength, port, state, messages)) return kExitFailed;
      source = std::make_shared<const Bytes>(state.Source.Content());
    }

    std::string lastRefusal;
    std::optional<Candidate> best =
        BestCandidate(choice, source, port, messages, progress ? &err : nullptr, ShownName(job.input), lastRefusal);
    if (!best) {
      messages << port.Line("no back-end could store it: " + lastRefusal) << '\n';
      return kExitFailed;
    }
    if (!AutoDecodesTo(best->bytes, *source)) {
      messages << port.Line(best->recipe + " did not decode back to the file; nothing written") << '\n';
      return kExitFailed;
    }
    if (options.verbose)
      messages << port.Line(best->recipe + ": " + std::to_string(source->size()) + " -> " +
                            std::to_string(best->bytes.size()) + " bytes, verified")
               << '\n';
    WorkbenchState written;
    written.Target.SetContent(std::move(best->bytes));
    if (const int code = WriteTarget(written, port, job.output, options.output.force); code != kExitOk) return code;
    if (options.removeInput && !RemoveAfterVerifiedWrite(job, written.Target.View(), port, messages))
      return kExitFailed;
    return kExitOk;
  });
}

int RunDecompress(const DecompressOptions& options, std::ostream&, std::ostream& err) {
  if (options.toStdout && !options.output.outputDir.empty()) {
    err << "zelvo: choose one of -c and -o DIR\n";
    return kExitUsage;
  }
  if (!options.toStdout)
    for (const std::string& file : options.files)
      if (file != "-" && !EndsWithSuffix(file)) {
        err << "zelvo: " << file << ": the name does not end in " << kSuffix << "; use -c to decompress it\n";
        return kExitUsage;
      }
  if (options.toStdout && options.files.size() > 1 && options.output.jobs != 1) {
    err << "zelvo: -c with several FILEs writes them one after the other: give -j 1\n";
    return kExitUsage;
  }
  const auto jobs = JobsOfFiles(options.files, options.toStdout, options.output, false, err);
  if (!jobs) return kExitUsage;
  const bool progress = ShowsProgress(jobs->size(), options.output);
  return RunJobs(*jobs, options.output, err, [&](const Job& job, std::ostream& messages) {
    ConsolePort port(messages, ShownName(job.input));
    WorkbenchState state;
    if (const auto ended =
            StartDecodeJob(job, options.output.force, options.output.keepGoing, progress, port, state, messages)) {
      // A container was decoded (from a file or a stream).
      const int code = *ended;
      if (code != kExitOk || !options.removeInput || IsStreamInput(job.input) || job.output == "-" ||
          !IsBlockContainerFile(job.input))
        return code;
      return RemoveInputOnceVerified(job, ContainerReadsBackAs(job.input, job.output), port, messages);
    }
    // The file is this program's own: the confirmation is answered Yes, a
    // checksum word in front is not this command's to drop.
    port.SetAnswerer([](const Message& m) {
      if (m.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
      return m.title == "Auto Decode / DeCompress Warning" ? MessageAnswer::Yes : MessageAnswer::No;
    });
    port.SetQuiet(true);
    port.SetHead(state.Source.View());
    if (progress) port.ShowProgressOn(stderr);
    AutoDecodeOutcome outcome;
    {
      const StoppableWork stoppable;
      outcome = CommandAutoDecode(state, port);
    }
    port.ClearProgress();
    for (const auto& m : port.Shown())
      if (m.buttons != MessageButtons::YesNo) messages << port.Line(m) << '\n';
    port.SetQuiet(false);
    if (!outcome.decoded) {
      messages << port.Line(ClassicMessages()
                                ? "it does not begin with the tag of a method; not a file zelvo compress wrote"
                                : NotAZelvoFile(state.Source.View()))
               << '\n';
      return kExitFailed;
    }
    if (!outcome.Complete()) return kExitFailed;
    if (const int code = WriteTarget(state, port, job.output, options.output.force); code != kExitOk) return code;
    if (options.removeInput && !RemoveAfterVerifiedWrite(job, state.Target.View(), port, messages)) return kExitFailed;
    return kExitOk;
  });
}

}  // namespace zelvo
