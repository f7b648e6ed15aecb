#include "cli/Commands.h"

#include <cstdio>
#include <iomanip>
#include <ostream>
#include <vector>

#include "cli/ConsolePort.h"
#include "core/Interrupts.h"
#include "workbench/AutoDecode.h"
#include "workbench/FileCommands.h"
#include "workbench/CrcWord.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

std::vector<std::string> SplitStack(const std::string& text) {
  std::vector<std::string> names;
  std::string current;
  for (const char c : text) {
    if (c == ',') {
      names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  names.push_back(current);
  return names;
}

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

std::string Ratio(std::int32_t length, std::int32_t originalSize) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f%%", originalSize > 0 ? 100.0 * length / originalSize : 0.0);
  return text;
}

int WriteTarget(const WorkbenchState& state, ConsolePort& port, const std::string& output) {
  return SaveTargetTo(state, port, output) ? kExitOk : kExitFailed;
}

}  // namespace

int RunEncode(const CodecCommandOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<const MethodRow*> stack;
  int exitCode = kExitOk;
  for (const auto& name : SplitStack(options.method)) {
    const MethodRow* row = ResolveMethod(name, err, exitCode);
    if (row == nullptr) return exitCode;
    stack.push_back(row);
  }
  ConsolePort port(err);
  WorkbenchState state;
  if (!OpenFilePath(state, port, options.input)) return kExitFailed;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) state.Source = state.Target;  // Replace Source With Target
    const std::int32_t before = state.Source.Length();
    if (!EncodeSource(state, port, stack[i]->Tag())) return kExitFailed;
    if (options.verbose)
      out << stack[i]->cliName << ": " << before << " -> " << state.Target.Length() << " bytes ("
          << Ratio(state.Target.Length(), state.OriginalSize) << "), " << port.LastElapsed() << " s\n";
  }
  return WriteTarget(state, port, options.output);
}

int RunDecode(const CodecCommandOptions& options, std::ostream& out, std::ostream& err) {
  int exitCode = kExitOk;
  const MethodRow* row = ResolveMethod(options.method, err, exitCode);
  if (row == nullptr) return exitCode;
  ConsolePort port(err);
  WorkbenchState state;
  if (!OpenFilePath(state, port, options.input)) return kExitFailed;
  if (!DecodeSource(state, port, row->Tag())) return kExitFailed;
  if (options.verbose)
    out << row->cliName << ": " << state.Source.Length() << " -> " << state.Target.Length() << " bytes ("
        << Ratio(state.Target.Length(), state.OriginalSize) << "), " << port.LastElapsed() << " s\n";
  return WriteTarget(state, port, options.output);
}

int RunCrc(const CrcCommandOptions& options, std::ostream& out, std::ostream& err) {
  const bool writes = options.action == "add" || options.action == "remove";
  if (writes && options.output.empty()) {
    err << "zelvo: crc " << options.action << " needs an OUTPUT file\n";
    return kExitUsage;
  }
  ConsolePort port(err);
  WorkbenchState state;
  if (!OpenFilePath(state, port, options.input)) return kExitFailed;
  // The command's own box is printed after it ran: on standard output when it
  // reports the value asked for, on standard error when it reports a refusal.
  port.SetQuiet(true);
  bool ok = false;
  if (options.action == "add") ok = CommandCRCAdd(state, port);
  else if (options.action == "check") ok = CommandCRCCheck(state, port);
  else if (options.action == "get") ok = CommandCRCGet(state, port);
  else if (options.action == "remove") ok = CommandCRCRemove(state, port);
  if (!ok) {
    for (const auto& m : port.Shown()) err << ConsolePort::Render(m) << '\n';
    return kExitFailed;
  }
  for (const auto& m : port.Shown()) out << m.text << '\n';
  port.SetQuiet(false);
  return writes ? WriteTarget(state, port, options.output) : kExitOk;
}

int RunAutoDecode(const AutoDecodeOptions& options, std::ostream& out, std::ostream& err) {
  ConsolePort port(err);
  WorkbenchState state;
  if (!OpenFilePath(state, port, options.input)) return kExitFailed;
  // The confirmation is answered here; the CRC question by --remove-crc.
  // Questions answered Yes are not printed; a refused one is, as the failure.
  bool refusedQuestion = false;
  port.SetAnswerer([&](const Message& m) {
    if (m.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
    if (m.title == "Auto Decode / DeCompress Warning" || options.removeCrc) return MessageAnswer::Yes;
    refusedQuestion = true;
    err << ConsolePort::Render(m) << '\n';
    return MessageAnswer::No;
  });
  port.SetQuiet(true);
  AutoDecodeOutcome outcome;
  {
    // The first SIGINT ends the chain after its current step, not the program.
    const StoppableWork stoppable;
    outcome = CommandAutoDecode(state, port);
  }
  for (const auto& m : port.Shown())
    if (m.buttons != MessageButtons::YesNo) err << ConsolePort::Render(m) << '\n';
  port.SetQuiet(false);
  if (options.verbose) {
    for (const auto& step : outcome.steps) {
      const MethodRow* row = FindMethodByTypeByte(step.typeByte);
      char type[8];
      std::snprintf(type, sizeof type, "%02X", step.typeByte);
      out << type << "  " << (row ? row->cliName : "?") << ": " << step.sizeBefore << " -> "
          << (step.failed ? std::string("failed") : std::to_string(step.sizeAfter)) << " bytes, "
          << FormatSeconds(step.seconds) << " s\n";
    }
  }
  if (!outcome.decoded || refusedQuestion) return kExitFailed;
  // A chain that did not end leaves OUTPUT alone unless its last good step is asked for.
  const bool write = outcome.Complete() || (options.keepPartial && outcome.goodSteps > 0 && !outcome.outOfMemory);
  if (write) {
    const int written = WriteTarget(state, port, options.output);
    if (written != kExitOk) return written;
  }
  return outcome.Complete() ? kExitOk : kExitFailed;
}

int RunMethods(std::ostream& out) {
  static const char* const kParents[] = {"&Compression", "Fla&tter", "&Eliminator", ""};
  out << "type  name                     menu                                  enabled\n";
  for (const auto& row : MethodTable()) {
    std::string menu = kParents[static_cast<int>(row.menu.parent)];
    menu += menu.empty() ? std::string(row.menu.caption) : " > " + std::string(row.menu.caption);
    char type[8];
    std::snprintf(type, sizeof type, "%02X", row.typeByte);
    out << type << "    " << std::left << std::setw(25) << row.cliName << std::setw(38) << menu
        << (row.menu.enabled ? "yes" : "no") << '\n';
  }
  return kExitOk;
}

}  // namespace zelvo
