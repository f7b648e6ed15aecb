#include "cli/Detect.h"

#include <cstdio>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "core/SizeLimit.h"
#include "workbench/Detect.h"
#include "workbench/FileCommands.h"

namespace zelvo {

int RunDetect(const std::string& file, std::ostream& out, std::ostream& err) {
  ConsolePort port(err, ShownName(file));
  WorkbenchState state;
  if (!OpenFilePath(state, port, file == "-" ? "/dev/stdin" : file, SizeLimit())) return kExitFailed;
  const DetectReport report = DetectLayout(state.Source.View());
  if (report.guesses.empty()) out << "no layout found\n";
  for (const LayoutGuess& g : report.guesses) {
    char score[32];
    std::snprintf(score, sizeof score, "%.2f", g.score);
    out << PrintStep(g.Step()) << " (score " << score << "): " << g.reason << '\n';
  }
  return kExitOk;
}

}  // namespace zelvo
