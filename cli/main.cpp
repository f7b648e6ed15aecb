// zelvo: the workbench's pipelines for scripts, batch work and benchmarks.
#include <system_error>
#include <CLI/CLI.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Bench.h"
#include "cli/Commands.h"
#include "cli/Completion.h"
#include "cli/ConsolePort.h"
#include "cli/Compress.h"
#include "cli/Detect.h"
#include "cli/List.h"
#include "cli/Search.h"
#include "cli/Stats.h"
#include "core/Interrupts.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/Pipelines.h"

namespace {

// The values a numeric option takes. Every number of every subcommand is judged
// by NumberIn, so that an option takes the same values wherever it appears and
// a refusal names the option and its range in one short line.
struct NumberRange {
  enum class Kind { Whole, Seconds, Size } kind = Kind::Whole;
  double lowest = 1;
  double highest = INT_MAX;
};

std::string RangeText(const NumberRange& range) {
  const auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
  switch (range.kind) {
    case NumberRange::Kind::Whole:
      return "give a whole number from " + whole(range.lowest) + " to " + whole(range.highest);
    case NumberRange::Kind::Seconds:
      return "give a number of seconds from " + whole(range.lowest) + " to " + whole(range.highest);
    case NumberRange::Kind::Size:
      return "give a size from " + whole(range.lowest) + " to " + whole(range.highest) + " bytes (K, M, G allowed)";
  }
  return {};
}

// The option's value as a number of its kind, or nothing.
std::optional<double> NumberOf(const std::string& text, NumberRange::Kind kind) {
  if (kind == NumberRange::Kind::Size) {
    const auto bytes = zelvo::ParseSize(text);
    if (!bytes) return std::nullopt;
    return static_cast<double>(*bytes);
  }
  const char* const end = text.data() + text.size();
  if (kind == NumberRange::Kind::Whole) {
    long long value = 0;
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end) return std::nullopt;
    return static_cast<double>(value);
  }
  double value = 0;
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

CLI::Validator NumberIn(NumberRange range) {
  return CLI::Validator(
      [range](std::string& text) -> std::string {
        const auto value = NumberOf(text, range.kind);
        if (value && *value >= range.lowest && *value <= range.highest) return {};
        return RangeText(range);
      },
      "", "NumberIn");
}

constexpr NumberRange kMaxSize{NumberRange::Kind::Size, 1, zelvo::kLargestSizeLimit};
constexpr NumberRange kJobs{NumberRange::Kind::Whole, 1, 1024};
constexpr NumberRange kBlockSize{NumberRange::Kind::Size, 1, static_cast<double>(zelvo::kMaxOpenFileLength)};
constexpr NumberRange kAtLeastOne{NumberRange::Kind::Whole, 1, INT_MAX};
constexpr NumberRange kDepth{NumberRange::Kind::Whole, 1, 6};
constexpr NumberRange kSample{NumberRange::Kind::Size, 4096, zelvo::kLargestSizeLimit};
constexpr NumberRange kMinTime{NumberRange::Kind::Seconds, 0, 3600};
constexpr NumberRange kMaxTotal{NumberRange::Kind::Size, 1,
                                static_cast<double>(zelvo::kAutoDecodeTotalFactor * zelvo::kLargestSizeLimit)};

// The batch rule of every command that takes several FILEs: a refused file is
// named and the others go on (exit 1 at the end); --stop-on-error stops at the
// first. --keep-going, once needed to go on, is still taken for the scripts
// that give it and changes nothing in a batch.
void AddBatchFlags(CLI::App* command, zelvo::OutputOptions& o) {
  command->add_flag("--stop-on-error", o.stopOnError, "start no FILE after a refused one (files run one at a time)");
  command->add_flag("--keep-going", o.keepGoing, "go on after a refused file, as without it (taken for scripts)");
}

// A first word that is no subcommand is named, with the subcommands there are
// (exit 2); 0 when the words are fine or are left to the parser.
int UnknownSubcommand(const CLI::App& app, int argc, char** argv) {
  // Only the first word that is not an option decides; what follows it belongs to the subcommand
  // and is left to the parser.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // The value of this option is a word of its own and would be taken for a subcommand: in
    // "--max-size 1G encode" the 1G must be stepped over. The form "--max-size=1G" starts with a
    // dash and is skipped whole by the next test.
    if (word == "--max-size") {
      ++i;
      continue;
    }
    if (word.empty() || word[0] == '-') continue;
    std::string names;
    // With an empty filter CLI11 returns the defined subcommands; the form without an argument
    // returns the parsed ones, and nothing is parsed yet.
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_name() == word) return 0;
      // CLI11 hides a subcommand with an empty group from the help, so it is not listed here
      // either, though the test above still accepts its name.
      if (!sub->get_group().empty()) names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    std::cerr << "zelvo: unknown subcommand \"" << word << "\"; the subcommands are " << names << "\n";
    return 2;
  }
  return 0;
}

int Run(int argc, char** argv) {
  CLI::App app{"zelvo - lossless transforms and compressors, one file at a time"};
  app.require_subcommand(1);
  // Options of the program are taken before the subcommand and after it.
  app.fallthrough();
  std::string maxSize;
  app.add_option("--max-size", maxSize,
                 "largest decoded or encoded buffer, in bytes or with K, M, G (default 256M, at most 2147483647)")
      ->check(NumberIn(kMaxSize));

  bool classicMessages = false;
  app.add_flag("--classic-messages", classicMessages,
               "print the window's own title and text of each message instead of plain words");

  app.set_version_flag("--version", std::string("zelvo ") + ZELVO_VERSION, "print the version and exit");

  // The options of the commands that write files, for one command's options.
  auto addOutputOptions = [](CLI::App* command, zelvo::OutputOptions& o) {
    command->add_flag("-f,--force", o.force, "replace an existing OUTPUT; write encoded data to a terminal");
    command->add_option("-o,--output-dir", o.outputDir, "write each FILE into DIR under its own name");
    command->add_option("--suffix", o.suffix, "the suffix of encoded files in DIR (default .zlv)");
    AddBatchFlags(command, o);
    command->add_option("-j,--jobs", o.jobs, "files at once (default: one per processor)")->check(NumberIn(kJobs));
  };

  zelvo::CodecCommandOptions encodeOptions;
  auto* encode = app.add_subcommand(
      "encode",
      "Encode INPUT into OUTPUT with RECIPE, its steps applied in order, each to the result of the one before; with "
      "-o DIR each FILE. A recipe is one method (zlib, 50, 0x50) or steps joined by commas, each a method with its "
      "arguments after colons: zelvo encode delta:2:order=2 IN OUT; zelvo encode "
      "grid:2:row=403:pred=gradient,transpose:2,zlib IN OUT (zelvo methods lists the arguments)");
  encode->add_option("RECIPE", encodeOptions.method,
                     "a method name or type byte in hexadecimal (zlib, 50, 0x50), or a recipe (delta:2,zlib)");
  encode->add_option("FILE", encodeOptions.files, "INPUT OUTPUT, or the FILEs for -o DIR; - is standard input/output");
  encode->add_option("--recipe-file", encodeOptions.recipeFile,
                     "read the recipe from this file (one line; blank lines and # comments are ignored) instead of "
                     "RECIPE");
  encode->add_flag("-v,--verbose", encodeOptions.verbose, "print size, ratio and seconds on standard error");
  std::string encodeBlockSize;
  encode->add_option("--block-size", encodeBlockSize,
                     "a regular INPUT longer than this is written as a container of blocks this long (default 16,000,000)")
      ->check(NumberIn(kBlockSize));
  addOutputOptions(encode, encodeOptions.output);
  // RECIPE and FILE are both needed, unless the recipe comes from a file.
  encode->final_callback([&encodeOptions] {
    if (encodeOptions.method.empty()) throw CLI::RequiredError(encodeOptions.recipeFile.empty() ? "RECIPE" : "FILE");
    if (encodeOptions.recipeFile.empty() && encodeOptions.files.empty()) throw CLI::RequiredError("FILE");
  });

  zelvo::CodecCommandOptions decodeOptions;
  auto* decode = app.add_subcommand(
      "decode",
      "Decode INPUT, which must begin with METHOD's format tag, into OUTPUT; a method's parameters are read from its "
      "payload");
  decode->add_option("METHOD", decodeOptions.method, "method name or type byte in hexadecimal (delta, 61), without arguments")->required();
  decode->add_option("FILE", decodeOptions.files, "INPUT OUTPUT, or the FILEs for -o DIR; - is standard input/output")
      ->required();
  decode->add_flag("-v,--verbose", decodeOptions.verbose, "print size, ratio and seconds on standard error");
  addOutputOptions(decode, decodeOptions.output);

  zelvo::CrcCommandOptions crc;
  auto* crcCmd = app.add_subcommand("crc", "Add, check, get or remove the checksum word in front of INPUT");
  crcCmd->add_option("ACTION", crc.action, "add, check, get or remove")
      ->required()
      ->check(CLI::IsMember(zelvo::kCrcActions));
  crcCmd->add_option("FILE", crc.files,
                     "add, remove: INPUT OUTPUT; check: INPUT; get: one or more FILEs; - is standard input")
      ->required();
  crcCmd->add_flag("-f,--force", crc.force, "replace an existing OUTPUT");
  crcCmd->add_flag("-v,--verbose", crc.verbose, "get: the window's sentence instead of WORD  FILE");

  zelvo::AutoDecodeOptions autoDecode;
  auto* autoCmd = app.add_subcommand("auto-decode", "Undo a whole stack of methods, tag by tag");
  autoCmd->add_option("FILE", autoDecode.files, "INPUT OUTPUT, or the FILEs for -o DIR; - is standard input/output")
      ->required();
  autoCmd->add_flag("--remove-crc", autoDecode.removeCrc, "drop a checksum word in front of the first tag");
  autoCmd->add_flag("--keep-partial", autoDecode.keepPartial,
                    "when a step fails or the chain is stopped, still write the last good step");
  autoCmd->add_option("--max-steps", autoDecode.maxSteps, "stop a chain after this many steps (default 100000)")
      ->check(NumberIn(kAtLeastOne));
  std::string maxTotal;
  autoCmd
      ->add_option("--max-total", maxTotal,
                   "stop a chain once its steps have made this many bytes together (default 4 x --max-size)")
      ->check(NumberIn(kMaxTotal));
  autoCmd->add_flag("-v,--verbose", autoDecode.verbose, "list each layer peeled on standard error");
  addOutputOptions(autoCmd, autoDecode.output);

  zelvo::BenchOptions bench;
  auto* benchCmd = app.add_subcommand(
      "bench", "Measure no transform, every enabled method and each --stack on each FILE, before each back-end");
  benchCmd->add_option("FILE", bench.files, "files to measure; - is standard input")->required();
  benchCmd->add_option("--then", bench.then,
                       "back-end after each candidate: zlib:1-9, libdeflate:1-12, zstd:1-22, xz:0-9[e], brotli:0-11 "
                       "(repeatable)")
      ->allow_extra_args(false);
  benchCmd->add_option("--stack", bench.stacks, "also measure this stack of methods, applied in order (rle,shuffle)")
      ->allow_extra_args(false);
  benchCmd->add_option("-j,--jobs", bench.jobs, "workers of the sizes phase (default: one per processor)")
      ->check(NumberIn(kJobs));
  benchCmd->add_flag("--sizes-only", bench.sizesOnly, "skip the timed runs");
  benchCmd->add_option("--min-time", bench.minTime, "seconds of timed runs per measurement (default 0.5)")
      ->check(NumberIn(kMinTime));
  benchCmd->add_option("--runs", bench.runs, "at least this many timed runs after the warm-up (default 1)")
      ->check(NumberIn(kAtLeastOne));
  benchCmd->add_option("--sort", bench.sort, "sort by this CSV column (default: the first back-end's size, else tagged)");
  benchCmd->add_flag("--csv", bench.csv, "comma-separated output, one header for all files");
  benchCmd->add_flag("--json", bench.json, "JSON output: one object per row");

  zelvo::SearchOptions search;
  auto* searchCmd = app.add_subcommand("search", "Find the chain of transforms that helps a back-end most on FILE");
  searchCmd->add_option("FILE", search.file, "file to search; - is standard input")->required();
  searchCmd->add_option("--then", search.then, "the back-end after the chain (default zlib:9)");
  searchCmd->add_option("--depth", search.depth, "longest chain, 1 to 6 (default 3)")->check(NumberIn(kDepth));
  searchCmd->add_option("--beam", search.beam, "chains kept at each depth (default 4)")->check(NumberIn(kAtLeastOne));
  std::string sample;
  searchCmd->add_option("--sample", sample, "bytes of the proxy's sample (default 1048576)")->check(NumberIn(kSample));
  searchCmd->add_option("-j,--jobs", search.jobs, "workers (default: one per processor)")->check(NumberIn(kJobs));
  searchCmd->add_flag("--csv", search.csv, "comma-separated output");
  searchCmd->add_flag("--json", search.json, "JSON output");
  searchCmd->add_option("--apply", search.apply, "write the winner's output to this file");
  searchCmd->add_flag("-f,--force", search.force, "replace an existing --apply file");
  searchCmd->add_flag("--exhaustive", search.exhaustive, "try every chain up to the depth (what the search is measured against)");
  searchCmd->add_flag("--yes", search.yes, "run --exhaustive even when it has more than 100000 chains");

  zelvo::CompressOptions compress;
  auto* compressCmd = app.add_subcommand(
      "compress", "Write each FILE as FILE.zlv: a chain of methods, then the smallest of the back-ends, verified");
  compressCmd->add_option("FILE", compress.words, "[RECIPE] FILE...: the chain before the back-end, then the files; - is standard input")
      ->required();
  compressCmd->add_flag("--auto", compress.autoChain, "search the best chain for each file before each back-end");
  compressCmd->add_option("--then", compress.then, "a back-end: zlib, zstd:1-22, xz:0-9[e], brotli:0-11 (repeatable; default zstd:19 and xz:9e)")
      ->allow_extra_args(false);
  compressCmd->add_flag("-c,--stdout", compress.toStdout, "write to standard output");
  compressCmd->add_flag("--rm", compress.removeInput, "remove each FILE once its FILE.zlv is written and read back");
  compressCmd->add_flag("-v,--verbose", compress.verbose, "print each back-end's size on standard error");
  std::string compressBlockSize;
  compressCmd->add_option("--block-size", compressBlockSize,
                          "a FILE longer than this is written as a container of blocks this long (default 16,000,000)")
      ->check(NumberIn(kBlockSize));
  compressCmd->add_flag("--per-block", compress.perBlock,
                        "in a container, each block chooses its own chain (default: one chain, chosen on a sample)");
  compressCmd->add_flag("-f,--force", compress.output.force, "replace an existing FILE.zlv; write to a terminal");
  compressCmd->add_option("-o,--output-dir", compress.output.outputDir, "write each FILE.zlv into DIR");
  AddBatchFlags(compressCmd, compress.output);
  compressCmd->add_option("-j,--jobs", compress.output.jobs, "files at once (default: one per processor)")
      ->check(NumberIn(kJobs));

  zelvo::DecompressOptions decompress;
  auto* decompressCmd = app.add_subcommand("decompress", "Undo every layer of each FILE.zlv and write FILE");
  decompressCmd->add_option("FILE", decompress.files, "FILE.zlv...; - is standard input")->required();
  decompressCmd->add_flag("-c,--stdout", decompress.toStdout, "write to standard output");
  decompressCmd->add_flag("--rm", decompress.removeInput, "remove each FILE.zlv once FILE is written and read back");
  decompressCmd->add_flag("-f,--force", decompress.output.force, "replace an existing FILE");
  decompressCmd->add_option("-o,--output-dir", decompress.output.outputDir, "write each FILE into DIR");
  AddBatchFlags(decompressCmd, decompress.output);
  decompressCmd->add_option("-j,--jobs", decompress.output.jobs, "files at once (default: one per processor)")
      ->check(NumberIn(kJobs));

  zelvo::ListOptions list;
  auto* listCmd = app.add_subcommand("list", "List the layers of each FILE: method, size, decoded size, ratio");
  listCmd->add_option("FILE", list.files, "files to list; - is standard input")->required();
  listCmd->add_flag("-v,--verbose", list.verbose, "add the layout detection's reading of the innermost data");

  zelvo::StatsOptions stats;
  auto* statsCmd = app.add_subcommand("stats", "Byte statistics of each FILE: counts, ranking, order-0 entropy");
  statsCmd->add_option("FILE", stats.files, "files to count; - is standard input")->required();
  statsCmd->add_flag("--csv", stats.csv, "comma-separated output (RFC 4180), one header for all files");

  std::string detectFile;
  auto* detectCmd = app.add_subcommand("detect", "Guess the layout of FILE: element width, byte order, channels, rows");
  detectCmd->add_option("FILE", detectFile, "file to look at; - is standard input")->required();

  bool methodsCsv = false;
  auto* methods =
      app.add_subcommand("methods", "List the methods: type byte, name, menu path, enabled, parameters and defaults");
  methods->add_flag("--csv", methodsCsv,
                    "comma-separated: type, name, method, menu, enabled, auto_decodable, parameters");

  // The shell completions, made from these same definitions (a build target
  // writes them; see cli/CMakeLists.txt).
  std::string shell;
  std::string completionFile;
  auto* completion = app.add_subcommand("completion", "Print the completion script of SHELL (bash or zsh)");
  completion->add_option("SHELL", shell, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
  completion->add_option("FILE", completionFile, "write the script to FILE instead of standard output");

  if (const int refused = UnknownSubcommand(app, argc, argv); refused != 0) return refused;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A usage error names the program, as every other message does.
    std::cerr << "zelvo: " << e.what() << "\nRun with --help for more information.\n";
    return 2;
  }
  zelvo::SetClassicMessages(classicMessages);
  if (!maxSize.empty()) zelvo::SetSizeLimit(*zelvo::ParseSize(maxSize));
  zelvo::SetAutoDecodeMaxSteps(autoDecode.maxSteps);
  // The sizes were judged by their validators: they parse.
  if (!maxTotal.empty()) zelvo::SetAutoDecodeMaxTotal(*zelvo::ParseSize(maxTotal));
  if (!sample.empty()) search.sample = *zelvo::ParseSize(sample);
  if (!encodeBlockSize.empty()) encodeOptions.blockSize = *zelvo::ParseSize(encodeBlockSize);
  if (!compressBlockSize.empty()) compress.blockSize = *zelvo::ParseSize(compressBlockSize);

  if (*encode) return zelvo::RunEncode(encodeOptions, std::cout, std::cerr);
  if (*decode) return zelvo::RunDecode(decodeOptions, std::cout, std::cerr);
  if (*crcCmd) return zelvo::RunCrc(crc, std::cout, std::cerr);
  if (*autoCmd) return zelvo::RunAutoDecode(autoDecode, std::cout, std::cerr);
  if (*benchCmd) return zelvo::RunBench(bench, std::cout, std::cerr);
  if (*searchCmd) return zelvo::RunSearch(search, std::cout, std::cerr);
  if (*compressCmd) return zelvo::RunCompress(compress, std::cout, std::cerr);
  if (*decompressCmd) return zelvo::RunDecompress(decompress, std::cout, std::cerr);
  if (*listCmd) return zelvo::RunList(list, std::cout, std::cerr);
  if (*statsCmd) return zelvo::RunStats(stats, std::cout, std::cerr);
  if (*detectCmd) return zelvo::RunDetect(detectFile, std::cout, std::cerr);
  if (*methods) return zelvo::RunMethods(std::cout, methodsCsv);
  if (*completion) return zelvo::WriteCompletion(app, shell, completionFile, std::cout, std::cerr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zelvo::InstallInterruptHandlers();
  // Commands report a failed allocation themselves; this is for what lies
  // between them (arguments, the console), so that none ends the program unsaid.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "zelvo: " << zelvo::ConsolePort::Words(zelvo::OutOfMemoryMessage("")) << '\n';
  } catch (const std::length_error&) {
    std::cerr << "zelvo: " << zelvo::ConsolePort::Words(zelvo::OutOfMemoryMessage("")) << '\n';
  } catch (const std::system_error& e) {
    // A thread the system could not start (no room for its stack) is memory
    // the command could not have, whatever call asked for it.
    if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
      std::cerr << "zelvo: " << zelvo::ConsolePort::Words(zelvo::OutOfMemoryMessage("")) << '\n';
    else
      std::cerr << "zelvo: " << e.what() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "zelvo: " << e.what() << '\n';
  }
  return 1;
}
