#include "cli/Search.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <ostream>

#include "cli/Commands.h"
#include "cli/Compress.h"
#include "cli/ConsolePort.h"
#include "cli/Jobs.h"
#include "workbench/ExploreTable.h"
#include "workbench/FileCommands.h"
#include "workbench/Pipelines.h"
#include "workbench/StackSearch.h"
#include "workbench/DigitGrouping.h"
#include "workbench/Steps.h"

namespace zelvo {

namespace {

std::optional<double> PercentVs(const SearchCandidate& c, const SearchCandidate* base) {
  // An empty base or a missing size gives no figure rather than a division by zero. Otherwise
  // negative means smaller than the base: 900 against 1000 gives -10.
  if (base == nullptr || !base->finalSize || *base->finalSize == 0 || !c.finalSize) return std::nullopt;
  return 100.0 * (static_cast<double>(*c.finalSize) - static_cast<double>(*base->finalSize)) /
         static_cast<double>(*base->finalSize);
}

std::string Fixed(const std::optional<double>& v, const char* format) {
  // A missing figure becomes an empty string, which stays an empty CSV field and which the JSON
  // branch of RunSearch turns into null.
  if (!v) return "";
  char text[32];
  std::snprintf(text, sizeof text, format, *v);
  return text;
}

// How far the proxy's ratio to "none" was from the confirmed one, in points of percent.
std::optional<double> ProxyError(const SearchCandidate& c, const SearchResult& r) {
  const SearchCandidate* none = r.None();
  // Both ratios need their own "none" size, since the proxy and the real back-end measure
  // different data. With proxy 250 of 500 and confirmed 550 of 1000 the result is 50 - 55 = -5:
  // the proxy was too optimistic.
  if (!c.proxySize || !c.finalSize || none == nullptr || !none->finalSize || r.proxyNone == 0) return std::nullopt;
  const double proxy = static_cast<double>(*c.proxySize) / static_cast<double>(r.proxyNone);
  const double confirmed = static_cast<double>(*c.finalSize) / static_cast<double>(*none->finalSize);
  return 100.0 * (proxy - confirmed);
}

}  // namespace

namespace {

int SearchFile(const SearchOptions& options, std::ostream& out, std::ostream& err) {
  std::string why;
  const auto backend = ParseBackend(options.then, &why);
  if (!backend) {
    err << "zelvo: --then: " << why << '\n';
    return kExitUsage;
  }
  if (options.depth < 1 || options.depth > 6 || options.beam < 1 || options.jobs < 0 || options.sample < 8) {
    err << "zelvo: --depth takes 1 to 6, --beam at least 1, --sample at least 8 bytes, -j not negative\n";
    return kExitUsage;
  }
  if (options.exhaustive && !options.yes) {
    // The methods every file has; a file's detected layouts add a few more.
    const std::uint64_t chains = ExhaustiveChains(SearchMethods({}), options.depth).Count();
    if (chains > kExhaustiveChainsWithoutAsking) {
      err << "zelvo: --exhaustive at depth " << options.depth << " measures at least " << GroupDigits(chains)
          << " chains; add --yes to run them all\n";
      return kExitUsage;
    }
  }
  if (options.csv && options.json) {
    err << "zelvo: choose one of --csv and --json\n";
    return kExitUsage;
  }
  if (!options.apply.empty() && !options.force) {
    // As every command writes: an existing file is replaced only with -f.
    std::error_code ec;
    if (std::filesystem::is_regular_file(options.apply, ec)) {
      err << "zelvo: " << options.apply << ": OUTPUT exists; use -f to replace it\n";
      return kExitFailed;
    }
  }
  ConsolePort port(err, ShownName(options.file));
  WorkbenchState state;
  if (!OpenInput(state, port, options.file, kMaxOpenFileLength, err)) return kExitFailed;
  if (state.Source.Length() == 0) {
    err << "zelvo: " << options.file << " is empty, nothing to search\n";
    return kExitFailed;
  }
  auto source = std::make_shared<const Bytes>(state.Source.Content());
  state = WorkbenchState();

  SearchSettings settings;
  settings.backend = *backend;
  settings.depth = options.depth;
  settings.beam = options.beam;
  settings.sample = options.sample;
  settings.jobs = options.jobs;
  SearchObserver observer;
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  if (showProgress) {
    observer.progress = [&](const SearchProgress& p) {
      err << "\r" << options.file << ": " << p.stage << " " << p.done << "/" << p.total << "\x1b[K";
      err.flush();
    };
  }
  const std::atomic<bool> never{false};
  const SearchResult result = options.exhaustive
                                  ? RunExhaustiveSearch(source, *backend, options.depth, options.jobs, never)
                                  : RunStackSearch(source, settings, observer, never);
  if (showProgress) err << "\r\x1b[K";
  const SearchCandidate* best = result.Best();
  if (best == nullptr) {
    err << port.Line("no stack could be measured with " + backend->name) << '\n';
    return kExitFailed;
  }
  const SearchCandidate* none = result.None();
  const SearchCandidate* single = result.BestSingle();

  if (options.csv) {
    out << "rank,stack,final_size,vs_none_pct,vs_best_single_pct,proxy_size\n";
  } else if (options.json) {
    out << "[";
  } else {
    out << options.file << " (" << source->size() << " bytes): stacks before " << backend->name << ", depth "
        << options.depth;
    if (options.exhaustive)
      out << ", every chain\n";
    else
      out << ", beam " << options.beam << ", proxy " << result.proxyBackend << " on " << result.sampleLength
          << " bytes\n";
    char line[256];
    std::snprintf(line, sizeof line, "  %4s  %-44s %12s %9s %11s %12s %9s\n", "rank", "stack", "final", "vs none",
                  "vs single", "proxy", "proxy err");
    out << line;
  }
  for (std::size_t r = 0; r < result.ranked.size(); ++r) {
    const SearchCandidate& c = result.tried[result.ranked[r]];
    const std::string vsNone = Fixed(PercentVs(c, none), "%.3f");
    const std::string vsSingle = Fixed(PercentVs(c, single), "%.3f");
    const std::string proxy = c.proxySize ? std::to_string(*c.proxySize) : "";
    if (options.csv) {
      out << r + 1 << ',' << CsvField(c.stack.name) << ',' << *c.finalSize << ',' << vsNone << ',' << vsSingle << ','
          << proxy << '\n';
    } else if (options.json) {
      out << (r == 0 ? "\n  " : ",\n  ") << "{\"rank\": " << r + 1 << ", \"stack\": " << JsonString(c.stack.name)
          << ", \"final_size\": " << *c.finalSize << ", \"vs_none_pct\": " << (vsNone.empty() ? "null" : vsNone)
          << ", \"vs_best_single_pct\": " << (vsSingle.empty() ? "null" : vsSingle)
          << ", \"proxy_size\": " << (proxy.empty() ? "null" : proxy) << "}";
    } else {
      char line[256];
      std::snprintf(line, sizeof line, "  %4zu  %-44s %12zu %9s %11s %12s %9s\n", r + 1, c.stack.name.c_str(),
                    *c.finalSize, Fixed(PercentVs(c, none), "%+.3f%%").c_str(),
                    Fixed(PercentVs(c, single), "%+.3f%%").c_str(), proxy.c_str(),
                    Fixed(ProxyError(c, result), "%+.2f").c_str());
      out << line;
    }
  }
  if (options.json) out << "\n]\n";

  // The winner on the whole file, undone by automatic decoding.
  std::ostream& note = options.csv || options.json ? err : out;
  // The confirming run's own output of the winner, else the chain applied again.
  ChainOutput chain;
  if (result.bestOutput)
    chain.bytes = *result.bestOutput;
  else
    chain = ApplyChain(best->stack, *source);
  if (chain.refusal) {
    err << port.Line("the winner " + best->stack.name + " was refused on the whole file: " + *chain.refusal) << '\n';
    return kExitFailed;
  }
  if (!AutoDecodesTo(chain.bytes, *source)) {
    err << port.Line("the winner " + best->stack.name + " did not decode back to the file") << '\n';
    return kExitFailed;
  }
  if (!options.csv && !options.json)
    note << "winner: " << best->stack.name << ", verified: automatic decoding gives back the file\n";

  if (!options.apply.empty()) {
    // One file of this format: the chain, then the back-end as its own layer,
    // so that automatic decoding alone gives the file back.
    const MethodStep layer = BackendLayer(*backend);
    StepResult top = EncodeStep(layer, chain.bytes);
    std::vector<MethodStep> layers = best->stack.steps;
    // A chain that ends in a compressor of its own (the ZLib method before a
    // zlib back-end) is already a file of this format; when the ZLib rule
    // refuses the layer on top of it, the chain is written as it is.
    const bool chainIsCompressed = !layers.empty() && layers.back()->checks == EncodeCheck::CompressorStatus;
    if (!top.Ok() && top.outcome == Outcome::PayloadRefused && chainIsCompressed) {
      note << "note: " << PrintMethodStep(layer) << " would make the winner's output longer; written without it\n";
      top.outcome = Outcome::Ok;
      top.bytes = chain.bytes;
    } else if (top.Ok()) {
      layers.push_back(layer);
    }
    if (!top.Ok()) {
      // The ZLib method keeps its classic rule: no stream longer than its input.
      err << port.Line(PrintMethodStep(layer) + " on the winner's output: " +
                       ConsolePort::StepWhy(*layer.row, top, false) + "; nothing written");
      if (layer->typeByte == 0x50) err << " (zstd, xz and brotli store any data)";
      err << '\n';
      return kExitFailed;
    }
    if (!AutoDecodesTo(top.bytes, *source)) {
      err << port.Line("the written file did not decode back to the file") << '\n';
      return kExitFailed;
    }
    WorkbenchState save;
    save.Target.SetContent(std::move(top.bytes));
    port.SetFile(ShownName(options.apply));
    const SaveOutcome saved =
        SaveTarget(save, port, options.apply, options.force ? Replacing::Allowed : Replacing::Refused);
    if (saved == SaveOutcome::OutputExists)
      err << "zelvo: " << options.apply << ": OUTPUT exists; use -f to replace it\n";
    if (saved != SaveOutcome::Saved) return kExitFailed;
    note << "wrote " << options.apply << ": " << PrintSteps(layers) << "; zelvo auto-decode undoes it\n";
  }
  return kExitOk;
}

}  // namespace

int RunSearch(const SearchOptions& options, std::ostream& out, std::ostream& err) {
  // The measurements run on worker threads; memory that one could not have ends
  // the search, named by the file.
  try {
    return SearchFile(options, out, err);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  err << "zelvo: " << ShownName(options.file) << ": " << ConsolePort::Words(OutOfMemoryMessage("")) << '\n';
  return kExitFailed;
}

}  // namespace zelvo
