#include "cli/Commands.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/BlockFiles.h"
#include "cli/ConsolePort.h"
#include "cli/Jobs.h"
#include "core/ByteIO.h"
#include "core/FileIO.h"
#include "core/Interrupts.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/CrcWord.h"
#include "workbench/Explore.h"
#include "workbench/ExploreTable.h"
#include "workbench/FileCommands.h"
#include "workbench/MemoryBudget.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/PlainWords.h"
#include "workbench/RecipeFile.h"
#include "workbench/Steps.h"

namespace zelvo {

namespace {

namespace fs = std::filesystem;

// Resolves a method for a command; refuses names it does not know and methods
// whose menu is disabled, as the window cannot reach them either.
const MethodRow* ResolveMethod(const std::string& name, std::ostream& err, int& exitCode) {
  const MethodRow* row = FindMethodByName(name);
  if (row == nullptr) {
    err << "zelvo: unknown method \"" << name << "\" (see zelvo methods)\n";
    exitCode = kExitUsage;
    return nullptr;
  }
  if (!row->menu.enabled) {
    err << "zelvo: " << DisabledMethodText(*row) << '\n';
    exitCode = kExitFailed;
    return nullptr;
  }
  return row;
}

// The steps of an encode. A single method name (no ":" and no ",") is
// resolved and refused as it always was; anything else is a recipe, whose
// refusals name the step: a recipe that does not parse is a usage error, a step
// whose method is disabled or missing in this build a refusal.
std::optional<std::vector<MethodStep>> ResolveRecipe(const std::string& text, std::ostream& err, int& exitCode) {
  if (text.find_first_of(":,") == std::string::npos) {
    const MethodRow* row = ResolveMethod(text, err, exitCode);
    if (row == nullptr) return std::nullopt;
    return std::vector<MethodStep>{StepOf(*row)};
  }
  std::string error;
  if (!ParseRecipe(text, &error)) {
    err << "zelvo: " << error << " (see zelvo methods)\n";
    exitCode = kExitUsage;
    return std::nullopt;
  }
  auto steps = ParseSteps(text, &error);
  if (!steps) {
    err << "zelvo: " << error << '\n';
    exitCode = kExitFailed;
  }
  return steps;
}


std::size_t OriginalLength(const WorkbenchState& state) {
  return state.OriginalSize > 0 ? static_cast<std::size_t>(state.OriginalSize) : 0;
}

std::string Hex2(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// "-" names the standard streams; everything else is a path.
std::string InputPath(const std::string& given) { return given == "-" ? "/dev/stdin" : given; }
std::string OutputPath(const std::string& given) { return given == "-" ? "/dev/stdout" : given; }

}  // namespace

constexpr const char* kOutputExists = "OUTPUT exists; use -f to replace it";

// Why OUTPUT may not be written before any work is done, or nothing. An existing
// file is replaced only with -f; a device, a pipe or one of our own open files
// is written in place and never counts as existing. Encoded data goes to a
// terminal only with -f.
std::optional<std::string> OutputRefusal(const std::string& output, bool force, bool encoded) {
  const std::string path = OutputPath(output);
  if (const int own = OwnDescriptorOf(path); own >= 0) {
    if (encoded && !force && ::isatty(own) != 0) return "encoded data is not written to a terminal; use -f to force it";
    return std::nullopt;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISCHR(st.st_mode) && encoded && !force) {
    // A terminal named by its path (/dev/tty, /dev/pts/N) is a terminal too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool terminal = fd >= 0 && ::isatty(fd) != 0;
    if (fd >= 0) ::close(fd);
    if (terminal) return "encoded data is not written to a terminal; use -f to force it";
  }
  if (force || !S_ISREG(st.st_mode)) return std::nullopt;
  return kOutputExists;
}

// Opens INPUT as the Source, at most `limit` bytes, with the hint for a missing file.
bool OpenInput(WorkbenchState& state, ConsolePort& port, const std::string& input, std::size_t limit,
               std::ostream& err) {
  if (OpenFilePath(state, port, InputPath(input), limit)) return true;
  std::error_code ec;
  // The plain words of the window's box say as much already.
  if (ClassicMessages() && input != "-" && !fs::exists(input, ec) && !fs::is_symlink(input, ec))
    err << port.Line("No such file") << '\n';
  return false;
}

// Writes the Target to OUTPUT. Without -f an OUTPUT that appeared since
// OutputRefusal looked is left alone and refused in the same words.
int WriteTarget(const WorkbenchState& state, ConsolePort& port, const std::string& output, bool force) {
  port.SetFile(ShownName(output));
  const SaveOutcome saved =
      SaveTarget(state, port, OutputPath(output), force ? Replacing::Allowed : Replacing::Refused);
  if (saved == SaveOutcome::OutputExists) port.ShowMessage({kOutputExists, "", MessageIcon::None, MessageButtons::Ok});
  return saved == SaveOutcome::Saved ? kExitOk : kExitFailed;
}

// The file names of a command: INPUT and OUTPUT, or every FILE into -o DIR under
// its own name (`suffix` appended when encoding; stripped, or ".out" appended,
// when decoding).
std::optional<std::vector<Job>> JobsOf(const std::vector<std::string>& files, const OutputOptions& options,
                                       bool encoding, std::ostream& err) {
  if (options.outputDir.empty()) {
    if (files.size() != 2) {
      err << "zelvo: give INPUT and OUTPUT, or FILE... -o DIR\n";
      return std::nullopt;
    }
    return std::vector<Job>{{files[0], files[1]}};
  }
  std::error_code ec;
  fs::create_directories(options.outputDir, ec);
  if (!fs::is_directory(options.outputDir, ec)) {
    err << "zelvo: " << options.outputDir << ": not a folder that can be written to\n";
    return std::nullopt;
  }
  std::vector<Job> jobs;
  for (const auto& file : files) {
    std::string name = file == "-" ? "stdin" : fs::path(file).filename().string();
    const std::string& suffix = options.suffix;
    if (encoding) {
      name += suffix;
    } else if (!suffix.empty() && name.size() > suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.resize(name.size() - suffix.size());
    } else {
      name += ".out";
    }
    jobs.push_back({file, (fs::path(options.outputDir) / name).string()});
  }
  return jobs;
}

namespace {

// The budget of the batch this thread runs a job of (none for one job at a
// time), and what the job holds of it: StartJob reserves, RunJobs releases.
thread_local MemoryBudget* tBatchBudget = nullptr;
constexpr int kReturnedBlock = 4 << 20;  // blocks this large come from the system and go back to it
thread_local MemoryBudget::Reservation tJobReservation;

// The bytes of INPUT, as far as they can be known before reading it.
std::optional<std::size_t> InputLength(const std::string& input) {
  if (input == "-") return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(InputPath(input), ec);
  if (ec) return std::nullopt;
  return static_cast<std::size_t>(size);
}

}  // namespace

// Runs `one` on every job: one at a time, or several at once on threads, each
// job's messages printed together when it ends. A refused file does not stop the
// others; with --stop-on-error no job is started after one failed, and the jobs
// run one at a time in order, so that the files written are the same whatever -j.
// The exit code is the worst of the jobs'.
int RunJobs(const std::vector<Job>& jobs, const OutputOptions& options, std::ostream& err,
            const std::function<int(const Job&, std::ostream&)>& one) {
  const int wanted = options.stopOnError ? 1 : options.jobs > 0 ? options.jobs : ProcessorsAvailable();
  const std::size_t workers = std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(std::max(1, wanted)));
  // Jobs side by side share the memory of one job's two buffers.
  MemoryBudget budget(BatchMemoryBudget());
#if defined(__GLIBC__)
  // A large buffer freed by one job is given back to the system, not kept in
  // its thread's arena for a later job there: with the allocator's moving
  // threshold every thread would keep the largest buffer it ever had, and the
  // batch would hold one per thread whatever the budget let run at once.
  if (workers > 1) mallopt(M_MMAP_THRESHOLD, kReturnedBlock);
#endif
  // Two FILEs of one name from different folders would land on one OUTPUT; the
  // later is refused, so that files written side by side never replace each other.
  std::vector<std::optional<std::size_t>> sameOutputAs(jobs.size());
  if (!options.outputDir.empty()) {
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const auto [at, added] = first.emplace(jobs[i].output, i);
      if (!added) sameOutputAs[i] = at->second;
    }
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<int> worst{kExitOk};
  std::mutex printing;
  auto work = [&] {
    if (workers > 1) tBatchBudget = &budget;
    for (;;) {
      if (failed.load() && options.stopOnError) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      std::ostringstream messages;
      int code = kExitFailed;
      try {
        if (const auto earlier = sameOutputAs[i]) {
          messages << "zelvo: " << ShownName(jobs[i].input) << ": " << jobs[i].output << " is also the OUTPUT of "
                   << ShownName(jobs[*earlier].input) << "; give the files different names\n";
        } else {
          code = one(jobs[i], messages);
        }
      } catch (const std::bad_alloc&) {
        messages << "zelvo: " << ShownName(jobs[i].input) << ": " << ConsolePort::Words(OutOfMemoryMessage("")) << '\n';
      }
      tJobReservation.Release();
      if (code != kExitOk) failed.store(true);
      int seen = worst.load();
      while (code > seen && !worst.compare_exchange_weak(seen, code)) {
      }
      const std::lock_guard lock(printing);
      err << messages.str() << std::flush;
    }
    tBatchBudget = nullptr;
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // fewer threads: the others share the files
  }
  work();
  for (auto& t : threads) t.join();
  return worst.load();
}

namespace {

// A hint for a decode that found another tag: the method it names, or a checksum
// word in front of one.
std::optional<std::string> OtherTagHint(ByteSpan source) {
  if (source.size() >= 4)
    if (const MethodRow* row = FindMethod(ReadLE32(source, 0)))
      return "hint: it begins with the tag of " + std::string(row->methodName) + " (" + Hex2(row->typeByte) +
             "); zelvo auto-decode undoes any stack of methods";
  if (source.size() >= 8 && CheckCRC(source) && FindMethod(ReadLE32(source, 4)) != nullptr)
    return "hint: it begins with a checksum word; try zelvo auto-decode --remove-crc";
  return std::nullopt;
}

// A recipe's steps over one block of a container, each through the encode
// rule; a step it refuses fails the block, as it fails a whole INPUT.
bool EncodeBlockSteps(const std::vector<MethodStep>& steps, ByteSpan block, Bytes& tagged, std::string& why) {
  Bytes current(block.begin(), block.end());
  for (const MethodStep& step : steps) {
    StepResult r = EncodeStep(step, current);
    if (!r.Ok()) {
      why = PrintMethodStep(step) + ": " + (r.text.empty() ? std::string("refused") : r.text);
      return false;
    }
    current = std::move(r.bytes);
  }
  tagged = std::move(current);
  return true;
}

}  // namespace

std::string ShownName(const std::string& path) { return path; }

std::string PercentOf(std::uint64_t part, std::uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f%%",
                whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

int ProcessorsAvailable() { return ProcessorCount(); }

// The start of every job: OUTPUT checked as it may be written, then INPUT read as
// the Source, at most `limit` bytes. False when either is refused (said on `messages`).
namespace {

// OUTPUT checked as it may be written, then the job's share of a batch's
// memory reserved. False when OUTPUT is refused (said on `messages`).
bool OutputAllowedAndReserved(const Job& job, bool force, bool encoded, std::ostream& messages) {
  if (const auto refusal = OutputRefusal(job.output, force, encoded)) {
    messages << "zelvo: " << ShownName(job.output) << ": " << *refusal << '\n';
    return false;
  }
  if (tBatchBudget != nullptr) {
    const auto length = InputLength(job.input);
    tJobReservation = tBatchBudget->Reserve(!encoded ? DecodeJobNeed() : length ? EncodeJobNeed(*length) : SizeLimit());
  }
  return true;
}

}  // namespace

bool StartJob(const Job& job, bool force, bool encoded, std::size_t limit, ConsolePort& port, WorkbenchState& state,
              std::ostream& messages) {
  return OutputAllowedAndReserved(job, force, encoded, messages) && OpenInput(state, port, job.input, limit, messages);
}

std::optional<int> StartDecodeJob(const Job& job, bool force, bool keepGoing, bool progress, ConsolePort& port,
                                  WorkbenchState& state, std::ostream& messages) {
  if (!IsStreamInput(job.input)) {
    if (IsBlockContainerFile(job.input)) return ReadBlockContainer(job, force, keepGoing, progress, port, messages);
    if (!StartJob(job, force, false, SizeLimit(), port, state, messages)) return kExitFailed;
    return std::nullopt;
  }
  // A stream cannot be read twice: its first bytes tell a container, which
  // is decoded as it streams in, from anything else, read whole.
  if (!OutputAllowedAndReserved(job, force, false, messages)) return kExitFailed;
  std::string why;
  auto stream = ReadStreamTag(job.input, why);
  if (!stream) {
    messages << port.Line(why) << '\n';
    return kExitFailed;
  }
  if (BeginsWithBlockContainer(stream->head))
    return ReadBlockContainer(*stream, job, force, keepGoing, progress, port, messages);
  if (!OpenStreamRest(state, port, *stream->reader, std::move(stream->head), InputPath(job.input), SizeLimit()))
    return kExitFailed;
  return std::nullopt;
}

int RunEncode(const CodecCommandOptions& options, std::ostream&, std::ostream& err) {
  std::string recipe = options.method;
  std::vector<std::string> files = options.files;
  if (!options.recipeFile.empty()) {
    // METHOD is not given: the first word is a FILE.
    if (!options.method.empty()) files.insert(files.begin(), options.method);
    std::string error;
    const auto read = ReadRecipeFile(InputPath(options.recipeFile), ShownName(options.recipeFile), &error);
    if (!read) {
      err << "zelvo: " << error << '\n';
      return kExitUsage;
    }
    recipe = *read;
  }
  int exitCode = kExitOk;
  const auto steps = ResolveRecipe(recipe, err, exitCode);
  if (!steps) return exitCode;
  const auto jobs = JobsOf(files, options.output, true, err);
  if (!jobs) return kExitUsage;
  const unsigned workers = BlockWorkers(options.output, jobs->size());
  return RunJobs(*jobs, options.output, err, [&](const Job& job, std::ostream& messages) {
    ConsolePort port(messages, ShownName(job.input));
    if (options.blockSize > 0 && LengthPastABlock(job.input, options.blockSize)) {
      BlockWrite how;
      how.blockSize = options.blockSize;
      how.workers = workers;
      how.force = options.output.force;
      return WriteBlockContainer(
          job, how,
          [&](std::uint64_t, ByteSpan block, Bytes& tagged, std::string& why) {
            return EncodeBlockSteps(*steps, block, tagged, why);
          },
          port, messages);
    }
    WorkbenchState state;
    if (!StartJob(job, options.output.force, true, kMaxOpenFileLength, port, state, messages)) return kExitFailed;
    for (std::size_t i = 0; i < steps->size(); ++i) {
      const MethodStep& step = (*steps)[i];
      if (i > 0) state.Source = std::move(state.Target);  // Replace Source With Target
      const std::size_t before = state.Source.View().size();
      if (!EncodeSource(state, port, step)) return kExitFailed;
      if (options.verbose)
        messages << port.Line(PrintMethodStep(step) + ": " + std::to_string(before) + " -> " +
                              std::to_string(state.Target.View().size()) + " bytes (" +
                              PercentOf(state.Target.View().size(), OriginalLength(state)) + "), " + port.LastElapsed() +
                              " s")
                 << '\n';
    }
    return WriteTarget(state, port, job.output, options.output.force);
  });
}

int RunDecode(const CodecCommandOptions& options, std::ostream&, std::ostream& err) {
  int exitCode = kExitOk;
  // A payload states its own parameters, and one decode undoes one layer: a
  // recipe given here could only disagree with the file.
  if (const std::size_t at = options.method.find_first_of(":,"); at != std::string::npos) {
    const std::string method = options.method.substr(0, at);
    if (options.method[at] == ',')
      err << "zelvo: decode undoes one method; give one (" << method << "), or use zelvo auto-decode to undo a stack\n";
    else
      err << "zelvo: decode takes the method alone (" << method << "); the parameters are read from the payload\n";
    return kExitUsage;
  }
  const MethodRow* row = ResolveMethod(options.method, err, exitCode);
  if (row == nullptr) return exitCode;
  const auto jobs = JobsOf(options.files, options.output, false, err);
  if (!jobs) return kExitUsage;
  return RunJobs(*jobs, options.output, err, [&](const Job& job, std::ostream& messages) {
    ConsolePort port(messages, ShownName(job.input));
    WorkbenchState state;
    // What zelvo wrote it reads back: decoding takes INPUTs up to the size limit.
    if (!StartJob(job, options.output.force, false, SizeLimit(), port, state, messages)) return kExitFailed;
    if (!DecodeSource(state, port, *row)) {
      const ByteSpan source = state.Source.View();
      const bool otherTag = source.size() < 4 || ReadLE32(source, 0) != row->Tag();
      if (otherTag)
        if (const auto hint = OtherTagHint(source)) messages << port.Line(*hint) << '\n';
      return kExitFailed;
    }
    if (options.verbose)
      messages << port.Line(std::string(row->cliName) + ": " + std::to_string(state.Source.View().size()) + " -> " +
                            std::to_string(state.Target.View().size()) + " bytes (" +
                            PercentOf(state.Target.View().size(), OriginalLength(state)) + "), " + port.LastElapsed() +
                            " s")
               << '\n';
    return WriteTarget(state, port, job.output, options.output.force);
  });
}

namespace {

// `crc get` of one FILE: the word as eight hexadecimal digits, two blanks and
// the file (or with -v the window's sentence) on standard output.
int CrcGet(const std::string& file, bool verbose, std::ostream& out, std::ostream& err) {
  ConsolePort port(err, ShownName(file));
  WorkbenchState state;
  if (!OpenInput(state, port, file, SizeLimit(), err)) return kExitFailed;
  port.SetQuiet(true);
  const bool ok = CommandCRCGet(state, port);
  if (!ok) {
    for (const auto& m : port.Shown()) err << port.Line(m) << '\n';
    return kExitFailed;
  }
  if (verbose) {
    for (const auto& m : port.Shown()) out << m.text << '\n';
  } else {
    char word[16];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(GetCRC(state.Source.View())));
    out << word << "  " << ShownName(file) << '\n';
  }
  return kExitOk;
}

}  // namespace

int RunCrc(const CrcCommandOptions& options, std::ostream& out, std::ostream& err) {
  if (options.action == "get") {
    // Every FILE is read, whatever became of the one before; the exit code is the worst.
    int worst = kExitOk;
    for (const std::string& file : options.files) worst = std::max(worst, CrcGet(file, options.verbose, out, err));
    return worst;
  }
  const bool writes = options.action == "add" || options.action == "remove";
  if (writes && options.files.size() < 2) {
    err << "zelvo: crc " << options.action << " needs an OUTPUT file\n";
    return kExitUsage;
  }
  if (options.files.size() > (writes ? 2u : 1u)) {
    err << "zelvo: crc " << options.action << (writes ? " takes INPUT and OUTPUT" : " takes one INPUT")
        << "; crc get takes several FILEs\n";
    return kExitUsage;
  }
  const std::string& input = options.files[0];
  const std::string output = writes ? options.files[1] : std::string();
  ConsolePort port(err, ShownName(input));
  if (writes)
    if (const auto refusal = OutputRefusal(output, options.force, options.action == "add")) {
      err << "zelvo: " << ShownName(output) << ": " << *refusal << '\n';
      return kExitFailed;
    }
  WorkbenchState state;
  if (!OpenInput(state, port, input, SizeLimit(), err)) return kExitFailed;
  // The command's own box is printed after it ran: on standard output when it
  // reports the value asked for, on standard error when it reports a refusal.
  port.SetQuiet(true);
  bool ok = false;
  if (options.action == "add")
    ok = CommandCRCAdd(state, port);
  else if (options.action == "check")
    ok = CommandCRCCheck(state, port);
  else if (options.action == "remove")
    ok = CommandCRCRemove(state, port);
  if (!ok) {
    for (const auto& m : port.Shown()) err << port.Line(m) << '\n';
    return kExitFailed;
  }
  for (const auto& m : port.Shown()) {
    if (ClassicMessages())
      out << m.text << '\n';
    else
      out << ShownName(input) << ": " << PlainText(m) << '\n';
  }
  port.SetQuiet(false);
  return writes ? WriteTarget(state, port, output, options.force) : kExitOk;
}

int RunAutoDecode(const AutoDecodeOptions& options, std::ostream&, std::ostream& err) {
  const auto jobs = JobsOf(options.files, options.output, false, err);
  if (!jobs) return kExitUsage;
  return RunJobs(*jobs, options.output, err, [&](const Job& job, std::ostream& messages) {
    ConsolePort port(messages, ShownName(job.input));
    // A container is its blocks decoded in order, streamed to OUTPUT.
    WorkbenchState state;
    if (const auto ended =
            StartDecodeJob(job, options.output.force, options.output.keepGoing, false, port, state, messages))
      return *ended;
    // The confirmation is answered here; the CRC question by --remove-crc.
    // Questions answered Yes are not printed; a refused one is, as the failure.
    bool refusedQuestion = false;
    port.SetAnswerer([&](const Message& m) {
      if (m.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
      if (m.title == "Auto Decode / DeCompress Warning" || options.removeCrc) return MessageAnswer::Yes;
      refusedQuestion = true;
      messages << port.Line(m) << '\n';
      messages << port.Line("hint: --remove-crc drops a checksum word in front of the first tag") << '\n';
      return MessageAnswer::No;
    });
    port.SetQuiet(true);
    port.SetHead(state.Source.View());
    AutoDecodeOutcome outcome;
    {
      // The first SIGINT ends the chain after its current step, not the program.
      const StoppableWork stoppable(options.keepPartial);
      outcome = CommandAutoDecode(state, port);
    }
    for (const auto& m : port.Shown())
      if (m.buttons != MessageButtons::YesNo) messages << port.Line(m) << '\n';
    port.SetQuiet(false);
    if (options.verbose) {
      for (const auto& step : outcome.steps) {
        messages << port.Line(Hex2(step.method->typeByte) + "  " + std::string(step.method->cliName) + ": " +
                              std::to_string(step.sizeBefore) + " -> " +
                              (step.failed ? std::string("failed") : std::to_string(step.sizeAfter)) + " bytes, " +
                              FormatSeconds(step.seconds) + " s")
                 << '\n';
      }
    }
    // Stopped, the chain gave its last good step back beside the Target.
    const bool keptAfterStop = outcome.cancelled && options.keepPartial && outcome.goodSteps > 0;
    if (keptAfterStop) {
      state.Target.SetContent(std::move(outcome.partial));
      messages << port.Line("stopped by an interrupt after " + std::to_string(outcome.goodSteps) +
                            (outcome.goodSteps == 1 ? " step" : " steps") + "; the last good step is written")
               << '\n';
    } else if (outcome.cancelled) {
      messages << port.Line("stopped by an interrupt; nothing written") << '\n';
    }
    if (!outcome.decoded || refusedQuestion) return kExitFailed;
    // A chain that did not end leaves OUTPUT alone unless its last good step is asked for.
    const bool write = outcome.Complete() || keptAfterStop ||
                       (options.keepPartial && outcome.goodSteps > 0 && !outcome.outOfMemory && !outcome.cancelled);
    if (write) {
      const int written = WriteTarget(state, port, job.output, options.output.force);
      if (written != kExitOk) return written;
    }
    return outcome.Complete() ? kExitOk : kExitFailed;
  });
}

int RunMethods(std::ostream& out, bool csv) {
  static const char* const kParents[] = {"&Compression", "Fla&tter", "&Eliminator", "Tr&ansform", ""};
  // A caption without its access keys: "&&" stands for "&".
  auto plain = [](std::string_view caption) {
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] != '&') {
        text += caption[i];
      } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
        text += '&';
        ++i;
      }
    }
    return text;
  };
  if (csv)
    out << "type,name,method,menu,enabled,auto_decodable,parameters\n";
  else
    out << "type  name                     menu                                  enabled  parameters\n";
  for (const auto& row : MethodTable()) {
    std::string menu = kParents[static_cast<int>(row.menu.parent)];
    menu += menu.empty() ? std::string(row.menu.caption) : " > " + std::string(row.menu.caption);
    const ArgumentText arguments = DescribeArguments(row.cliName);
    if (csv) {
      out << Hex2(row.typeByte) << ',' << CsvField(std::string(row.cliName)) << ','
          << CsvField(std::string(row.methodName)) << ',' << CsvField(plain(menu)) << ','
          << (row.menu.enabled ? "yes" : "no") << ',' << (row.autoDecodable ? "yes" : "no") << ','
          << CsvField(arguments.syntax) << '\n';
      continue;
    }
    out << Hex2(row.typeByte) << "    " << std::left << std::setw(25) << row.cliName << std::setw(38) << menu;
    if (arguments.syntax.empty())
      out << (row.menu.enabled ? "yes" : "no") << '\n';
    else
      out << std::setw(9) << (row.menu.enabled ? "yes" : "no") << arguments.syntax << " (" << arguments.defaults
          << ")\n";
  }
  return kExitOk;
}

}  // namespace zelvo
