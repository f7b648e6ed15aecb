// zelvo: the workbench's pipelines for scripts, batch work and benchmarks.
#include <CLI/CLI.hpp>

#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Bench.h"
#include "cli/Commands.h"
#include "cli/Stats.h"
#include "core/Interrupts.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/Pipelines.h"

namespace {

int Run(int argc, char** argv) {
  CLI::App app{"zelvo - lossless transforms and compressors, one file at a time"};
  app.require_subcommand(1);
  // Options of the program are taken before the subcommand and after it.
  app.fallthrough();
  std::string maxSize;
  app.add_option("--max-size", maxSize,
                 "largest decoded or encoded buffer, in bytes or with K, M, G (default 256M, at most 2147483647)");

  zelvo::CodecCommandOptions codec;
  auto* encode = app.add_subcommand("encode", "Encode INPUT with METHOD (or a comma-separated stack of methods)");
  encode->add_option("METHOD", codec.method, "method name or type byte in hexadecimal (zlib, 50, 0x50)")->required();
  encode->add_option("INPUT", codec.input, "file to load as the Source")->required();
  encode->add_option("OUTPUT", codec.output, "file to write the Target to")->required();
  encode->add_flag("-v,--verbose", codec.verbose, "print size, ratio and seconds");

  auto* decode = app.add_subcommand("decode", "Decode INPUT, which must begin with METHOD's format tag");
  decode->add_option("METHOD", codec.method, "method name or type byte in hexadecimal")->required();
  decode->add_option("INPUT", codec.input, "file to load as the Source")->required();
  decode->add_option("OUTPUT", codec.output, "file to write the Target to")->required();
  decode->add_flag("-v,--verbose", codec.verbose, "print size, ratio and seconds");

  zelvo::CrcCommandOptions crc;
  auto* crcCmd = app.add_subcommand("crc", "Add, check, get or remove the checksum word in front of INPUT");
  crcCmd->add_option("ACTION", crc.action, "add, check, get or remove")
      ->required()
      ->check(CLI::IsMember({"add", "check", "get", "remove"}));
  crcCmd->add_option("INPUT", crc.input, "file to load as the Source")->required();
  crcCmd->add_option("OUTPUT", crc.output, "file to write the Target to (add, remove)");

  zelvo::AutoDecodeOptions autoDecode;
  auto* autoCmd = app.add_subcommand("auto-decode", "Undo a whole stack of methods, tag by tag");
  autoCmd->add_option("INPUT", autoDecode.input, "file to load as the Source")->required();
  autoCmd->add_option("OUTPUT", autoDecode.output, "file to write the final Target to")->required();
  autoCmd->add_flag("--remove-crc", autoDecode.removeCrc, "drop a checksum word in front of the first tag");
  autoCmd->add_flag("--keep-partial", autoDecode.keepPartial,
                    "when a step fails or the chain is stopped, still write the last good step");
  autoCmd->add_option("--max-steps", autoDecode.maxSteps, "stop a chain after this many steps (default 100000)")
      ->check(CLI::PositiveNumber);
  autoCmd->add_flag("-v,--verbose", autoDecode.verbose, "list each layer peeled");

  zelvo::BenchOptions bench;
  auto* benchCmd = app.add_subcommand(
      "bench", "Measure no transform, every enabled method and each --stack on each FILE, before each back-end");
  benchCmd->add_option("FILE", bench.files, "files to measure")->required();
  benchCmd->add_option("--then", bench.then,
                       "back-end after each candidate: zlib:1-9, libdeflate:1-12, zstd:1-22, xz:0-9[e], brotli:0-11 "
                       "(repeatable)")
      ->allow_extra_args(false);
  benchCmd->add_option("--stack", bench.stacks, "also measure this stack of methods, applied in order (rle,shuffle)")
      ->allow_extra_args(false);
  benchCmd->add_option("-j,--jobs", bench.jobs, "workers of the sizes phase (default: one per processor)");
  benchCmd->add_flag("--sizes-only", bench.sizesOnly, "skip the timed runs");
  benchCmd->add_option("--min-time", bench.minTime, "seconds of timed runs per measurement (default 0.5)");
  benchCmd->add_option("--runs", bench.runs, "at least this many timed runs after the warm-up (default 1)");
  benchCmd->add_option("--sort", bench.sort, "sort by this CSV column (default: the first back-end's size, else tagged)");
  benchCmd->add_flag("--csv", bench.csv, "comma-separated output, one header for all files");
  benchCmd->add_flag("--json", bench.json, "JSON output: one object per row");

  zelvo::StatsOptions stats;
  auto* statsCmd = app.add_subcommand("stats", "Byte statistics of FILE: counts, ranking, order-0 entropy");
  statsCmd->add_option("FILE", stats.file, "file to count")->required();
  statsCmd->add_flag("--csv", stats.csv, "comma-separated output");

  auto* methods = app.add_subcommand("methods", "List the methods: type byte, name, menu path, enabled");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  if (!maxSize.empty()) {
    const auto bytes = zelvo::ParseSize(maxSize);
    if (!bytes || *bytes == 0 || *bytes > zelvo::kLargestSizeLimit) {
      std::cerr << "zelvo: --max-size " << maxSize << ": give a size from 1 to 2147483647 bytes (K, M, G allowed)\n";
      return 2;
    }
    zelvo::SetSizeLimit(*bytes);
  }
  zelvo::SetAutoDecodeMaxSteps(autoDecode.maxSteps);

  if (*encode) return zelvo::RunEncode(codec, std::cout, std::cerr);
  if (*decode) return zelvo::RunDecode(codec, std::cout, std::cerr);
  if (*crcCmd) return zelvo::RunCrc(crc, std::cout, std::cerr);
  if (*autoCmd) return zelvo::RunAutoDecode(autoDecode, std::cout, std::cerr);
  if (*benchCmd) return zelvo::RunBench(bench, std::cout, std::cerr);
  if (*statsCmd) return zelvo::RunStats(stats, std::cout, std::cerr);
  if (*methods) return zelvo::RunMethods(std::cout);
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
    std::cerr << "zelvo: " << zelvo::OutOfMemoryMessage("").text << '\n';
  } catch (const std::length_error&) {
    std::cerr << "zelvo: " << zelvo::OutOfMemoryMessage("").text << '\n';
  } catch (const std::exception& e) {
    std::cerr << "zelvo: " << e.what() << '\n';
  }
  return 1;
}
