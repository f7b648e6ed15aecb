#include "cli/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

struct Row {
  const MethodRow* method = nullptr;
  std::size_t payload = 0;
  std::size_t tagged = 0;
  bool accepted = false;
  std::string refusal;
  double encodeMBps = 0;
  double decodeMBps = 0;
  std::string roundTrip;  // "ok", "FAILED", or "-" when the method has no decoder
  std::string thenSize;   // size after the --then method, or its refusal
};

template <typename F>
double MedianSeconds(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double MBps(std::size_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0; }

Row Measure(const MethodRow& method, ByteSpan source, const MethodRow* then, int runs) {
  Row row;
  row.method = &method;
  Bytes payload;
  const double enc = MedianSeconds(runs, [&] { payload = method.encode(source, method.Tag()); });
  row.encodeMBps = MBps(source.size(), enc);
  row.payload = payload.size();
  row.tagged = payload.size() + 4;
  const auto refusal = PayloadRefusal(method, source.size(), payload);
  row.accepted = !refusal.has_value();
  if (refusal) row.refusal = *refusal;
  if (method.decode == nullptr || (payload.empty() && refusal)) {
    row.roundTrip = "-";  // no decoder, or the encoder refused: nothing to decode
  } else {
    DecodeResult back;
    const double dec = MedianSeconds(runs, [&] { back = method.decode(payload, method.Tag()); });
    row.decodeMBps = MBps(source.size(), dec);
    const bool same = back.status == DecodeStatus::Ok && back.bytes.size() == source.size() &&
                      std::equal(back.bytes.begin(), back.bytes.end(), source.begin());
    row.roundTrip = same ? "ok" : "FAILED";
  }
  if (then != nullptr) {
    const Bytes target = Tagged(method.Tag(), Bytes(payload));
    const Bytes next = then->encode(target, then->Tag());
    const auto thenRefusal = PayloadRefusal(*then, target.size(), next);
    row.thenSize = thenRefusal ? "refused" : std::to_string(next.size() + 4);
  }
  return row;
}

void PrintTable(const std::string& file, std::size_t size, std::vector<Row>& rows, const BenchOptions& options,
                std::ostream& out) {
  // By size; an encoder's refusal (no payload at all) goes last.
  auto key = [](const Row& r) { return r.payload == 0 && !r.accepted ? SIZE_MAX : r.tagged; };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
  char line[512];
  if (options.csv) {
    for (const auto& r : rows) {
      std::snprintf(line, sizeof line, "%s,%zu,%02X,%s,%zu,%zu,%.4f,%s,%.1f,%.1f,%s%s%s\n", file.c_str(), size,
                    r.method->typeByte, std::string(r.method->cliName).c_str(), r.payload, r.tagged,
                    size ? static_cast<double>(r.tagged) / static_cast<double>(size) : 0.0,
                    r.accepted ? "yes" : "no", r.encodeMBps, r.decodeMBps, r.roundTrip.c_str(),
                    options.then.empty() ? "" : ",", r.thenSize.c_str());
      out << line;
    }
    return;
  }
  out << file << " (" << size << " bytes)\n";
  std::snprintf(line, sizeof line, "  %-24s %4s %12s %12s %8s %8s %10s %10s %6s", "method", "type", "payload",
                "tagged", "ratio", "accepted", "enc MB/s", "dec MB/s", "trip");
  out << line;
  if (!options.then.empty()) out << "  then " << options.then;
  out << '\n';
  for (const auto& r : rows) {
    std::snprintf(line, sizeof line, "  %-24s   %02X %12zu %12zu %7.2f%% %8s %10.1f %10.1f %6s",
                  std::string(r.method->cliName).c_str(), r.method->typeByte, r.payload, r.tagged,
                  size ? 100.0 * static_cast<double>(r.tagged) / static_cast<double>(size) : 0.0,
                  r.accepted ? "yes" : "no", r.encodeMBps, r.decodeMBps, r.roundTrip.c_str());
    out << line;
    if (!options.then.empty()) out << "  " << r.thenSize;
    out << '\n';
  }
}

}  // namespace

int RunBench(const BenchOptions& options, std::ostream& out, std::ostream& err) {
  const MethodRow* then = nullptr;
  if (!options.then.empty()) {
    then = FindMethodByName(options.then);
    if (then == nullptr || !then->menu.enabled || then->encode == nullptr) {
      err << "zelvo: --then needs an enabled method, not \"" << options.then << "\"\n";
      return kExitUsage;
    }
  }
  if (options.runs < 1) {
    err << "zelvo: --runs must be at least 1\n";
    return kExitUsage;
  }
  if (options.csv) {
    out << "file,size,type,method,payload,tagged,ratio,accepted,encode_mb_s,decode_mb_s,round_trip"
        << (options.then.empty() ? "" : ",then_" + options.then) << '\n';
  }
  int exitCode = kExitOk;
  for (const auto& file : options.files) {
    ConsolePort port(err);
    WorkbenchState state;
    if (!OpenFilePath(state, port, file)) {
      exitCode = kExitFailed;
      continue;
    }
    if (state.Source.Length() == 0) {
      err << "zelvo: " << file << " is empty, nothing to measure\n";
      exitCode = kExitFailed;
      continue;
    }
    std::vector<const MethodRow*> methods;
    for (const auto& m : MethodTable())
      if (m.menu.enabled && m.encode != nullptr) methods.push_back(&m);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < methods.size(); ++i) {
      err << "\r" << file << ": " << methods[i]->cliName << " (" << i + 1 << "/" << methods.size() << ")\x1b[K";
      err.flush();
      rows.push_back(Measure(*methods[i], state.Source.View(), then, options.runs));
      if (rows.back().roundTrip == "FAILED") exitCode = kExitFailed;
    }
    err << "\r\x1b[K";
    PrintTable(file, static_cast<std::size_t>(state.Source.Length()), rows, options, out);
  }
  return exitCode;
}

}  // namespace zelvo
