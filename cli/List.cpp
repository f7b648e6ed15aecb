#include "cli/List.h"

#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "cli/BlockFiles.h"
#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "codecs/transform/Transform.h"
#include "core/ByteIO.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/BlockContainer.h"
#include "workbench/Detect.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodStep.h"

namespace zelvo {

namespace {

// A transform's parameters as its 12-byte header states them (60 to 64), in
// the recipe's terms; nothing for the other methods.
std::optional<StepParams> StatedParams(const MethodRow& row, ByteSpan tagged) {
  if (row.typeByte < 0x60 || row.typeByte > 0x64 || tagged.size() < 4) return std::nullopt;
  const auto header = ReadTransformHeader(row.typeByte, tagged.subspan(4));
  if (!header) return std::nullopt;
  const bool grid = row.typeByte == 0x64;
  StepParams p;
  p.width = header->width;
  p.bigEndian = header->bigEndian;
  p.headerLength = header->headerLength;
  if (grid) {
    p.rowLength = header->distance;
    p.predictor = header->order;
  } else {
    p.order = header->order;
    p.distance = header->distance;
  }
  return p;
}

// The step a layer shows: a transform with the parameters its header states;
// a back-end by its name alone, since its level is not in its stream.
std::string LayerStep(const MethodRow& row, ByteSpan tagged) {
  if (const auto params = StatedParams(row, tagged)) return PrintMethodStep(MethodStep{&row, *params});
  return std::string(row.cliName);
}

// Whether decoded bytes begin with another layer: a method's tag, a checksum
// word in front of one, or a block container.
bool BeginsWithALayer(ByteSpan bytes) {
  if (BeginsWithBlockContainer(bytes)) return true;
  if (bytes.size() >= 4 && DecodableMethod(ReadLE32(bytes, 0)) != nullptr) return true;
  return bytes.size() >= 8 && DecodableMethod(ReadLE32(bytes, 4)) != nullptr;
}


int ListOne(const std::string& file, bool verbose, std::ostream& out, std::ostream& err) {
  if (IsBlockContainerFile(file)) return ListBlockContainer(file, out, err);
  ConsolePort port(err, ShownName(file));
  WorkbenchState state;
  const std::string path = file == "-" ? "/dev/stdin" : file;
  if (IsStreamInput(file)) {
    // A stream is read once: its first bytes tell a container, listed as it
    // comes, from anything else, read whole within the size limit.
    std::string why;
    auto stream = ReadStreamTag(file, why);
    if (!stream) {
      err << port.Line(why) << '\n';
      return kExitFailed;
    }
    if (BeginsWithBlockContainer(stream->head)) return ListBlockContainer(*stream, file, out, err);
    if (!OpenStreamRest(state, port, *stream->reader, std::move(stream->head), path, SizeLimit())) return kExitFailed;
  } else if (!OpenFilePath(state, port, path, SizeLimit())) {
    return kExitFailed;
  }
  const ByteSpan whole = state.Source.View();
  struct Layer {
    std::string step;
    std::size_t size = 0;
    std::size_t decoded = 0;
  };
  std::vector<Layer> layers;
  std::string failure;
  ConsolePort quiet(err, ShownName(file));
  quiet.SetQuiet(true);
  Bytes innermost;
  std::optional<std::size_t> statedInnermost;
  const FormatType tag = whole.size() >= 4 ? ReadLE32(whole, 0) : 0;
  const AutoDecodeOutcome outcome = RunChain(
      whole, tag, quiet,
      [&](const MethodRow& row, ByteSpan input, Bytes& output) {
        // A zstd frame states its content size: where the bytes it begins
        // with show no further layer, the size is read, not decoded (-v reads
        // the data itself). A size past the limit is refused as decoding would.
        if (!verbose && std::string_view(row.cliName) == "zstd")
          if (const auto stated = StatedLength(input)) {
            if (*stated > SizeLimit()) {
              failure = "zstd: it states " + std::to_string(*stated) + " bytes, past " + LimitText();
              return Outcome::TooLarge;
            }
            if (auto first = FirstBytesOfZstd(input, 8); first && !BeginsWithALayer(*first)) {
              layers.push_back({"zstd", input.size(), static_cast<std::size_t>(*stated)});
              statedInnermost = static_cast<std::size_t>(*stated);
              output = std::move(*first);
              return Outcome::Ok;
            }
          }
        StepResult r = DecodeStep(row, input);
        if (!r.Ok()) {
          failure = LayerStep(row, input) + ": " + ConsolePort::StepWhy(row, r, true, "can not be decoded");
          return r.outcome;
        }
        layers.push_back({LayerStep(row, input), input.size(), r.bytes.size()});
        output = std::move(r.bytes);
        return Outcome::Ok;
      },
      innermost);
  if (!outcome.decoded) {
    err << "zelvo: " << ShownName(file) << ": it does not begin with the tag of a method that can be decoded\n";
    return kExitFailed;
  }
  const ByteSpan data = outcome.goodSteps > 0 ? ByteSpan(innermost) : whole;
  out << ShownName(file) << ": " << layers.size() << (layers.size() == 1 ? " layer" : " layers") << '\n';
  out << ListRow("layer", "step", "size", "decoded", "ratio");
  for (std::size_t i = 0; i < layers.size(); ++i)
    out << ListRow(std::to_string(i + 1), layers[i].step, std::to_string(layers[i].size),
                   std::to_string(layers[i].decoded), PercentOf(layers[i].size, layers[i].decoded));
  const std::size_t decodedTotal = statedInnermost.value_or(data.size());
  out << ListRow("total", "", std::to_string(whole.size()), std::to_string(decodedTotal),
                 PercentOf(whole.size(), decodedTotal));
  if (verbose) {
    const DetectReport report = DetectLayout(data);
    if (report.guesses.empty()) {
      out << "  data: no layout found\n";
    } else {
      char score[32];
      std::snprintf(score, sizeof score, "%.2f", report.guesses.front().score);
      out << "  data: " << PrintStep(report.guesses.front().Step()) << " (score " << score
          << "): " << report.guesses.front().reason << '\n';
    }
  }
  if (!outcome.Complete()) {
    err << "zelvo: " << ShownName(file) << ": layer " << layers.size() + 1 << " "
        << (failure.empty() ? std::string("was not decoded") : failure) << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int RunList(const ListOptions& options, std::ostream& out, std::ostream& err) {
  int worst = kExitOk;
  for (const std::string& file : options.files) worst = std::max(worst, ListOne(file, options.verbose, out, err));
  return worst;
}

}  // namespace zelvo
