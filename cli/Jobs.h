// The file rules every command that writes files follows: where OUTPUT may be
// written, how INPUT is read, how several FILEs run at once and how a result is
// published (core/FileIO: private until published, never replacing a file
// without -f).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "workbench/Workbench.h"

namespace zelvo {

// One file of a command: what it reads and where it writes.
struct Job {
  std::string input;   // as given ("-" for standard input)
  std::string output;  // as given or made from -o DIR ("-" for standard output)
};

// Why OUTPUT may not be written before any work is done, or nothing: an
// existing file without -f, encoded data to a terminal without -f.
std::optional<std::string> OutputRefusal(const std::string& output, bool force, bool encoded);

// Opens INPUT as the Source, at most `limit` bytes, with the hint for a missing file.
bool OpenInput(WorkbenchState& state, ConsolePort& port, const std::string& input, std::size_t limit,
               std::ostream& err);

// OUTPUT checked as it may be written, then INPUT read as the Source, at most
// `limit` bytes. False when either is refused (said on `messages`).
bool StartJob(const Job& job, bool force, bool encoded, std::size_t limit, ConsolePort& port, WorkbenchState& state,
              std::ostream& messages);

// StartJob for the commands that decode (decompress, auto-decode): a block
// container, from a file or a stream, is decoded to OUTPUT block by block as
// it is read, and the job ends there with its exit code; any other INPUT is
// read as the Source within the size limit, and nothing is returned (or
// kExitFailed when it was refused).
std::optional<int> StartDecodeJob(const Job& job, bool force, bool keepGoing, bool progress, ConsolePort& port,
                                  WorkbenchState& state, std::ostream& messages);

// Publishes the Target as OUTPUT; exit code.
int WriteTarget(const WorkbenchState& state, ConsolePort& port, const std::string& output, bool force);

// Runs `one` on every job, -j at once, each job's messages printed together;
// with --stop-on-error no job starts after one failed (and one runs at a time).
// The worst exit code.
int RunJobs(const std::vector<Job>& jobs, const OutputOptions& options, std::ostream& err,
            const std::function<int(const Job&, std::ostream&)>& one);

}  // namespace zelvo
