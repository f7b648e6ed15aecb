#include "cli/Bench.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "cli/Jobs.h"
#include "workbench/Explore.h"
#include "workbench/ExploreTable.h"
#include "workbench/FileCommands.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

// A missing value becomes an empty string, which the caller's %9s still pads, so later columns
// stay aligned. The format must consume exactly one double; 45.678 with "%.2f%%" gives "45.68%".
std::string Fixed(const std::optional<double>& v, const char* format) {
  if (!v) return "";
  char text[32];
  std::snprintf(text, sizeof text, format, *v);
  return text;
}

// Brings integer and floating cells to one type for Fixed; a cell holding anything else counts as
// missing and prints blank.
std::optional<double> AsDouble(const std::optional<CellValue>& v) {
  if (!v) return std::nullopt;
  if (const auto* n = std::get_if<long long>(&*v)) return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(&*v)) return *d;
  return std::nullopt;
}

// The table for a person: sizes, ratios, speeds (fastest), each back-end's size
// and its difference to "none"; a refused row says why.
void PrintTable(const std::string& file, std::size_t size, const ExploreTable& table, const std::vector<ExploreRow>& rows,
                const std::vector<std::size_t>& order, const std::vector<BackendSpec>& backends, std::ostream& out) {
  const ExploreRow* none = NoneRow(rows);
  out << file << " (" << size << " bytes)\n";
  char line[256];
  // The widths here must match those of the row format below, or headings and values drift apart.
  std::snprintf(line, sizeof line, "  %-26s %-8s %12s %8s %4s %9s %9s %6s", "candidate", "types", "tagged", "ratio",
                "ok", "enc MB/s", "dec MB/s", "trip");
  out << line;
  for (const auto& b : backends) {
    std::snprintf(line, sizeof line, " | %12s %9s %9s", b.name.c_str(), "vs none", "MB/s");
    out << line;
  }
  out << '\n';
  for (std::size_t i : order) {
    const ExploreRow& r = rows[i];
    // The column index is dereferenced unchecked, so each name must exist in this table. The
    // back-end names below are built from b.name, so the table must have been constructed with the
    // same backends.
    auto cell = [&](const char* name) { return AsDouble(table.Cell(r, none, *table.ColumnIndex(name))); };
    const auto ratio = cell("ratio");
    // The ratio is stored as a fraction and shown as a percentage: 0.5 prints as 50.00%. The
    // temporary strings behind c_str() live until the call ends.
    std::snprintf(line, sizeof line, "  %-26s %-8s %12s %8s %4s %9s %9s %6s", r.candidate.name.c_str(), r.types.c_str(),
                  r.tagged ? std::to_string(*r.tagged).c_str() : "", Fixed(ratio ? std::optional(*ratio * 100) : std::nullopt, "%.2f%%").c_str(),
                  r.accepted ? "yes" : "no", Fixed(cell("encode_mb_s"), "%.1f").c_str(),
                  Fixed(cell("decode_mb_s"), "%.1f").c_str(), r.roundTrip.c_str());
    out << line;
    for (const auto& b : backends) {
      const auto bs = cell((b.name + "_size").c_str());
      std::snprintf(line, sizeof line, " | %12s %9s %9s", Fixed(bs, "%.0f").c_str(),
                    Fixed(cell((b.name + "_vs_none_pct").c_str()), "%+.2f%%").c_str(),
                    Fixed(cell((b.name + "_mb_s").c_str()), "%.1f").c_str());
      out << line;
    }
    if (!r.reason.empty()) {
      std::string reason = r.reason;
      // A reason may span lines; turning each break character into a space keeps the row on one
      // line.
      for (char& c : reason)
        if (c == '\r' || c == '\n') c = ' ';
      out << "  (" << reason << ")";
    }
    out << '\n';
  }
}

}  // namespace

int RunBench(const BenchOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<BackendSpec> backends;
  for (const auto& name : options.then) {
    std::string why;
    const auto choice = ParseBackend(name, &why);
    if (!choice) {
      err << "zelvo: --then: " << why << '\n';
      return kExitUsage;
    }
    backends.push_back(*choice);
  }
  // Each file's candidates (CandidatesFor: the methods, the transforms at their
  // plain defaults and at the layouts detected in it), then the stacks asked for.
  std::vector<ExploreCandidate> stacks;
  for (const auto& text : options.stacks) {
    std::string why;
    const auto stack = ParseStack(text, &why);
    if (!stack) {
      err << "zelvo: --stack: " << why << '\n';
      return kExitUsage;
    }
    stacks.push_back(*stack);
  }
  if (options.runs < 1 || options.minTime < 0 || options.jobs < 0) {
    err << "zelvo: --runs, --min-time and -j must not be negative (--runs at least 1)\n";
    return kExitUsage;
  }
  if (options.csv && options.json) {
    err << "zelvo: choose one of --csv and --json\n";
    return kExitUsage;
  }
  const ExploreTable shape("", 0, backends);
  std::size_t sortColumn = shape.DefaultSortColumn();
  if (!options.sort.empty()) {
    const auto column = shape.ColumnIndex(options.sort);
    if (!column) {
      err << "zelvo: --sort needs a column name such as tagged, encode_mb_s or "
          << (backends.empty() ? std::string("zlib:9") : backends.front().name) << "_size, not \"" << options.sort
          << "\"\n";
      return kExitUsage;
    }
    sortColumn = *column;
  }

  ExploreSettings settings;
  settings.backends = backends;
  settings.jobs = options.jobs;
  settings.sizesOnly = options.sizesOnly;
  settings.minTime = options.minTime;
  settings.minRuns = options.runs;
  const bool showProgress = isatty(STDERR_FILENO) != 0;

  if (options.csv) out << shape.CsvHeader();
  if (options.json) out << "[";
  bool firstJson = true;
  int exitCode = kExitOk;
  for (const auto& file : options.files) {
    ConsolePort port(err, ShownName(file));
    WorkbenchState state;
    if (!OpenInput(state, port, file, kMaxOpenFileLength, err)) {
      exitCode = kExitFailed;
      continue;
    }
    if (state.Source.Length() == 0) {
      err << "zelvo: " << file << " is empty, nothing to measure\n";
      exitCode = kExitFailed;
      continue;
    }
    // The measurements run on worker threads; memory that one could not have
    // ends this file's measurement, named by the file, and the next one is measured.
    try {
      auto source = std::make_shared<const Bytes>(state.Source.Content());
      state = WorkbenchState();
      settings.candidates = CandidatesFor(*source);
      settings.candidates.insert(settings.candidates.end(), stacks.begin(), stacks.end());
      ExploreObserver observer;
      if (showProgress) {
        observer.progress = [&](const ExploreProgress& p) {
          err << "\r" << file << ": " << (p.phase == ExplorePhase::Sizes ? "sizes" : "speeds") << " " << p.done << "/"
              << p.total << "\x1b[K";
          err.flush();
        };
      }
      const std::atomic<bool> never{false};
      const ExploreResult result = RunExplore(source, settings, observer, never);
      if (showProgress) err << "\r\x1b[K";
      const ExploreTable table(file, source->size(), backends);
      const std::vector<std::size_t> order = table.SortedOrder(result.rows, sortColumn);
      const ExploreRow* none = NoneRow(result.rows);
      for (const auto& r : result.rows)
        if (r.roundTrip == "FAILED") exitCode = kExitFailed;
      if (options.csv) {
        for (std::size_t i : order) out << table.CsvLine(result.rows[i], none);
      } else if (options.json) {
        for (std::size_t i : order) {
          out << (firstJson ? "\n  " : ",\n  ") << table.JsonObject(result.rows[i], none);
          firstJson = false;
        }
      } else {
        PrintTable(file, source->size(), table, result.rows, order, backends, out);
      }
    } catch (const std::bad_alloc&) {
      err << port.Line(ConsolePort::Words(OutOfMemoryMessage(""))) << '\n';
      exitCode = kExitFailed;
    } catch (const std::length_error&) {
      err << port.Line(ConsolePort::Words(OutOfMemoryMessage(""))) << '\n';
      exitCode = kExitFailed;
    }
  }
  if (options.json) out << "\n]\n";
  return exitCode;
}

}  // namespace zelvo
