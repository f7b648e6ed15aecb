#include "workbench/Recipe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "workbench/MethodTable.h"

namespace zelvo {
namespace {

// The named options a method may take, as bits of MethodArguments::options.
enum OptionBit : unsigned {
  kOrder = 1u << 0,
  kDistance = 1u << 1,
  kRow = 1u << 2,
  kPredictor = 1u << 3,
  kByteOrder = 1u << 4,
  kHeader = 1u << 5,
};

// What the bare number of a step is.
enum class Positional { None, Width, Level };

// The arguments one parameterised method takes: its bare number's range and
// default, its named options and their defaults. A method found only in the
// method table takes no argument.
struct MethodArguments {
  std::string_view name;
  std::uint8_t typeByte;
  Positional positional;
  int minimum;
  int maximum;
  int byDefault;
  bool powersOfTwo;  // the width is a power of two in [minimum, maximum]
  bool extreme;      // the level may be followed by "e"
  unsigned options;
  std::uint8_t defaultOrder;
  std::uint32_t defaultDistance;
  std::uint8_t defaultPredictor;
};

constexpr std::uint8_t kGradient = 4;

constexpr std::array<MethodArguments, 10> kArguments{{
    {"transpose", 0x60, Positional::Width, 2, 255, 2, false, false, kHeader, 0, 0, 0},
    {"delta", 0x61, Positional::Width, 1, 8, 2, true, false, kOrder | kDistance | kByteOrder | kHeader, 1, 1, 0},
    {"xor", 0x62, Positional::Width, 1, 8, 4, true, false, kDistance | kHeader, 0, 1, 0},
    {"bit-planes", 0x63, Positional::Width, 1, 8, 1, true, false, kHeader, 0, 0, 0},
    {"grid", 0x64, Positional::Width, 1, 4, 2, true, false, kRow | kPredictor | kByteOrder | kHeader, 0, 0, kGradient},
    {"branch-x86", 0x65, Positional::None, 0, 0, 0, false, false, 0, 0, 0, 0},
    {"branch-arm64", 0x66, Positional::None, 0, 0, 0, false, false, 0, 0, 0, 0},
    {"zstd", 0x70, Positional::Level, 1, 22, 19, false, false, 0, 0, 0, 0},
    {"xz", 0x71, Positional::Level, 0, 9, 6, false, true, 0, 0, 0, 0},
    {"brotli", 0x72, Positional::Level, 0, 11, 11, false, false, 0, 0, 0, 0},
}};

constexpr std::array<std::string_view, kPredictorCount> kPredictorNames{"left", "up", "average", "paeth", "gradient"};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A type byte written in hexadecimal ("60", "0x60"), or nothing.
std::optional<std::uint8_t> HexTypeByte(std::string_view lower) {
  if (lower.starts_with("0x")) lower.remove_prefix(2);
  if (lower.empty() || lower.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (const char c : lower) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
  }
  return static_cast<std::uint8_t>(value);
}

const MethodArguments* FindArguments(std::string_view lowerName) {
  for (const MethodArguments& m : kArguments)
    if (m.name == lowerName) return &m;
  if (const auto typeByte = HexTypeByte(lowerName))
    for (const MethodArguments& m : kArguments)
      if (m.typeByte == *typeByte) return &m;
  return nullptr;
}

// A decimal number of at most 4294967295, or nothing.
std::optional<std::uint32_t> ParseNumber(std::string_view text, bool* overflow) {
  *overflow = false;
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      *overflow = true;
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

std::string AllowedWidths(const MethodArguments& m) {
  if (!m.powersOfTwo) return std::to_string(m.minimum) + " to " + std::to_string(m.maximum);
  std::vector<int> widths;
  for (int w = 1; w <= m.maximum; w *= 2)
    if (w >= m.minimum) widths.push_back(w);
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out += i + 1 == widths.size() ? " or " : ", ";
    out += std::to_string(widths[i]);
  }
  return out;
}

bool WidthAllowed(const MethodArguments& m, std::uint32_t w) {
  if (w < static_cast<std::uint32_t>(m.minimum) || w > static_cast<std::uint32_t>(m.maximum)) return false;
  return !m.powersOfTwo || (w & (w - 1)) == 0;
}

// What a method takes, for the message about an option it does not take.
std::string OptionList(const MethodArguments& m) {
  std::string out;
  auto add = [&](unsigned bit, std::string_view text) {
    if ((m.options & bit) == 0) return;
    if (!out.empty()) out += ", ";
    out += text;
  };
  add(kOrder, "order=");
  add(kDistance, "dist=");
  add(kRow, "row=");
  add(kPredictor, "pred=");
  add(kByteOrder, "be, le");
  add(kHeader, "head=");
  return out.empty() ? std::string(m.name) + " takes no option" : std::string(m.name) + " takes " + out;
}

// The parsing of one step's arguments into its parameters. Each Take* returns
// an empty string when the argument is good, else what was expected.
class StepParser {
 public:
  explicit StepParser(const MethodArguments& m) : m_(m) {}

  std::string Take(std::string_view argument) {
    if (argument.empty()) return "an argument is empty; expected a number or an option";
    if (argument == "be" || argument == "le") return TakeByteOrder(argument == "be");
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos) return TakeOption(argument.substr(0, equals), argument.substr(equals + 1));
    if (argument.front() >= '0' && argument.front() <= '9') return TakePositional(argument);
    return "unknown option \"" + std::string(argument) + "\"; " + OptionList(m_);
  }

  // The parameters with every default filled in, or what is missing.
  std::string Finish(StepParams* out) {
    if (m_.positional == Positional::Width) {
      if (!positionalSeen_) params_.width = static_cast<std::uint8_t>(m_.byDefault);
      if (params_.bigEndian != 0 && params_.width == 1) return "a byte order needs a width of 2 or more";
    }
    if (m_.positional == Positional::Level && !positionalSeen_) params_.level = m_.byDefault;
    if ((m_.options & kOrder) != 0 && params_.order == 0) params_.order = m_.defaultOrder;
    if ((m_.options & kDistance) != 0 && params_.distance == 0) params_.distance = m_.defaultDistance;
    if ((m_.options & kPredictor) != 0 && !params_.predictor) params_.predictor = m_.defaultPredictor;
    // A grid without a row length is one sample wide: each sample is predicted
    // from the one above it, the sample before.
    if ((m_.options & kRow) != 0 && params_.rowLength == 0) params_.rowLength = 1;
    *out = params_;
    return {};
  }

 private:
  std::string TakePositional(std::string_view text) {
    if (m_.positional == Positional::None) return std::string(m_.name) + " takes no arguments";
    const char* what = m_.positional == Positional::Width ? "width" : "level";
    if (positionalSeen_) return std::string(what) + " given twice";
    positionalSeen_ = true;
    bool extreme = false;
    if (m_.positional == Positional::Level && text.back() == 'e') {
      if (!m_.extreme) return std::string(m_.name) + " has no extreme level (\"e\")";
      extreme = true;
      text.remove_suffix(1);
    }
    bool overflow = false;
    const auto value = ParseNumber(text, &overflow);
    const std::string range = m_.positional == Positional::Width
                                  ? AllowedWidths(m_)
                                  : std::to_string(m_.minimum) + " to " + std::to_string(m_.maximum);
    if (!value) {
      if (overflow) return std::string(what) + " must be " + range;
      return std::string(what) + " must be a number, not \"" + std::string(text) + (extreme ? "e" : "") + "\"";
    }
    if (m_.positional == Positional::Width) {
      if (!WidthAllowed(m_, *value)) return "width must be " + range;
      params_.width = static_cast<std::uint8_t>(*value);
    } else {
      if (*value < static_cast<std::uint32_t>(m_.minimum) || *value > static_cast<std::uint32_t>(m_.maximum))
        return "level must be " + range;
      params_.level = static_cast<int>(*value);
      params_.extreme = extreme;
    }
    return {};
  }

  std::string TakeByteOrder(bool big) {
    if ((m_.options & kByteOrder) == 0)
      return "unknown option \"" + std::string(big ? "be" : "le") + "\"; " + OptionList(m_);
    if ((seen_ & kByteOrder) != 0) return "byte order given twice";
    seen_ |= kByteOrder;
    params_.bigEndian = big ? 1 : 0;
    return {};
  }

  std::string TakeOption(std::string_view key, std::string_view value) {
    struct Key {
      std::string_view name;
      unsigned bit;
    };
    static constexpr std::array<Key, 5> kKeys{
        {{"order", kOrder}, {"dist", kDistance}, {"row", kRow}, {"pred", kPredictor}, {"head", kHeader}}};
    const auto key_it = std::find_if(kKeys.begin(), kKeys.end(), [&](const Key& k) { return k.name == key; });
    if (key_it == kKeys.end() || (m_.options & key_it->bit) == 0)
      return "unknown option \"" + std::string(key) + "\"; " + OptionList(m_);
    const unsigned bit = key_it->bit;
    const std::string name(key);
    if ((seen_ & bit) != 0) return "option \"" + name + "\" given twice";
    seen_ |= bit;
    if (value.empty()) return "option \"" + name + "\" has no value";
    if (bit == kPredictor) return TakePredictor(value);
    bool overflow = false;
    const auto number = ParseNumber(value, &overflow);
    if (!number) {
      if (overflow) return name + " must be at most 4294967295";
      return name + " must be a number, not \"" + std::string(value) + "\"";
    }
    switch (bit) {
      case kOrder:
        if (*number < 1 || *number > kMaxOrder) return "order must be 1 to 4";
        params_.order = static_cast<std::uint8_t>(*number);
        break;
      case kDistance:
        if (*number < 1) return "dist must be at least 1";
        params_.distance = *number;
        break;
      case kRow:
        if (*number < 1) return "row must be at least 1";
        params_.rowLength = *number;
        break;
      default:
        params_.headerLength = *number;
        break;
    }
    return {};
  }

  std::string TakePredictor(std::string_view value) {
    for (std::size_t i = 0; i < kPredictorNames.size(); ++i)
      if (value == kPredictorNames[i] || (value.size() == 1 && value[0] == static_cast<char>('0' + i))) {
        params_.predictor = static_cast<std::uint8_t>(i);
        return {};
      }
    return "pred must be left, up, average, paeth, gradient or 0 to 4";
  }

  const MethodArguments& m_;
  StepParams params_;
  bool positionalSeen_ = false;
  unsigned seen_ = 0;
};

// One step's text into *step, or what is wrong with it.
std::string ParseStep(std::string_view text, RecipeStep* step) {
  const std::size_t colon = std::min(text.find(':'), text.size());
  const std::string name = Lower(text.substr(0, colon));
  if (name.empty()) return text.empty() ? "empty step; expected a method name" : "expected a method name before \":\"";
  std::string_view rest = colon < text.size() ? text.substr(colon + 1) : std::string_view();
  const bool hasArguments = colon < text.size();

  const MethodArguments* m = FindArguments(name);
  if (m == nullptr) {
    const MethodRow* row = FindMethodByName(name);
    if (row == nullptr) return "unknown method \"" + std::string(text.substr(0, colon)) + "\"";
    if (hasArguments) return std::string(row->cliName) + " takes no arguments";
    step->method = std::string(row->cliName);
    step->params = {};
    return {};
  }
  StepParser parser(*m);
  if (hasArguments) {
    while (true) {
      const std::size_t next = std::min(rest.find(':'), rest.size());
      if (std::string error = parser.Take(rest.substr(0, next)); !error.empty()) return error;
      if (next == rest.size()) break;
      rest.remove_prefix(next + 1);
    }
  }
  step->method = std::string(m->name);
  return parser.Finish(&step->params);
}

}  // namespace

std::string_view PredictorName(std::uint8_t predictor) {
  return predictor < kPredictorNames.size() ? kPredictorNames[predictor] : std::string_view("?");
}

std::optional<Recipe> ParseRecipe(std::string_view text, std::string* error) {
  Recipe recipe;
  std::size_t start = 0;
  for (int number = 1;; ++number) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view stepText = text.substr(start, comma - start);
    RecipeStep step;
    std::string why = ParseStep(stepText, &step);
    if (!why.empty()) {
      if (stepText.empty() && number > 1 && comma == text.size())
        why = "nothing after the last comma; expected a method name";
      if (error != nullptr) *error = "step " + std::to_string(number) + " \"" + std::string(stepText) + "\": " + why;
      return std::nullopt;
    }
    recipe.push_back(std::move(step));
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return recipe;
}

std::string PrintStep(const RecipeStep& step) {
  const MethodArguments* m = FindArguments(step.method);
  if (m == nullptr || m->name != step.method) return step.method;
  const StepParams& p = step.params;
  std::string out(m->name);
  auto option = [&](std::string_view key, std::uint32_t value, std::uint32_t byDefault) {
    if (value != 0 && value != byDefault) out += ":" + std::string(key) + "=" + std::to_string(value);
  };
  if (m->positional == Positional::Width) out += ":" + std::to_string(p.width != 0 ? p.width : m->byDefault);
  if (m->positional == Positional::Level) {
    out += ":" + std::to_string(p.level.value_or(m->byDefault));
    if (m->extreme && p.extreme) out += "e";
  }
  if ((m->options & kOrder) != 0) option("order", p.order, m->defaultOrder);
  if ((m->options & kDistance) != 0) option("dist", p.distance, m->defaultDistance);
  // A grid always says its row and predictor: they are what make it a grid.
  if ((m->options & kRow) != 0) out += ":row=" + std::to_string(p.rowLength != 0 ? p.rowLength : 1);
  if ((m->options & kPredictor) != 0)
    out += ":pred=" + std::string(PredictorName(p.predictor.value_or(m->defaultPredictor)));
  if ((m->options & kByteOrder) != 0 && p.bigEndian != 0) out += ":be";
  if ((m->options & kHeader) != 0) option("head", p.headerLength, 0);
  return out;
}

StepParams DefaultParams(std::string_view method) {
  RecipeStep step;
  step.method = std::string(method);
  StepParams params;
  const MethodArguments* m = FindArguments(Lower(method));
  if (m == nullptr) return params;
  StepParser parser(*m);
  (void)parser.Finish(&params);  // with no argument given, nothing can be refused
  return params;
}

std::optional<MethodArgumentsInfo> ArgumentsOf(std::string_view method) {
  const MethodArguments* m = FindArguments(Lower(method));
  if (m == nullptr) return std::nullopt;
  MethodArgumentsInfo info;
  info.method = m->name;
  info.positional = m->positional == Positional::Width   ? PositionalKind::Width
                    : m->positional == Positional::Level ? PositionalKind::Level
                                                         : PositionalKind::None;
  if (m->positional != Positional::None) {
    for (int v = m->minimum; v <= m->maximum; ++v)
      if (m->positional != Positional::Width || WidthAllowed(*m, static_cast<std::uint32_t>(v)))
        info.allowed.push_back(v);
  }
  info.byDefault = m->byDefault;
  info.extreme = m->extreme;
  info.order = (m->options & kOrder) != 0;
  info.distance = (m->options & kDistance) != 0;
  info.row = (m->options & kRow) != 0;
  info.predictor = (m->options & kPredictor) != 0;
  info.byteOrder = (m->options & kByteOrder) != 0;
  info.header = (m->options & kHeader) != 0;
  info.defaultOrder = m->defaultOrder;
  info.defaultDistance = m->defaultDistance;
  info.defaultPredictor = m->defaultPredictor;
  return info;
}

ArgumentText DescribeArguments(std::string_view method) {
  ArgumentText text;
  const MethodArguments* m = FindArguments(Lower(method));
  if (m == nullptr || (m->positional == Positional::None && m->options == 0)) return text;
  const StepParams p = DefaultParams(m->name);
  std::string syntax(m->name);
  std::string defaults;
  auto add = [](std::string& to, const std::string& item) {
    if (!to.empty()) to += ' ';
    to += item;
  };
  if (m->positional == Positional::Width) {
    syntax += ":W";
    text.defaults = "W " + AllowedWidths(*m) + "; defaults";
    add(defaults, "W=" + std::to_string(p.width));
  } else if (m->positional == Positional::Level) {
    syntax += m->extreme ? ":L[e]" : ":L";
    text.defaults = "L " + std::to_string(m->minimum) + " to " + std::to_string(m->maximum) + "; defaults";
    add(defaults, "L=" + std::to_string(p.level.value_or(m->byDefault)));
  }
  if ((m->options & kOrder) != 0) {
    add(syntax, "order=1..4");
    add(defaults, "order=" + std::to_string(p.order));
  }
  if ((m->options & kDistance) != 0) {
    add(syntax, "dist>=1");
    add(defaults, "dist=" + std::to_string(p.distance));
  }
  if ((m->options & kRow) != 0) {
    add(syntax, "row>=1");
    add(defaults, "row=" + std::to_string(p.rowLength));
  }
  if ((m->options & kPredictor) != 0) {
    add(syntax, "pred=left|up|average|paeth|gradient");
    add(defaults, "pred=" + std::string(PredictorName(p.predictor.value_or(m->defaultPredictor))));
  }
  if ((m->options & kByteOrder) != 0) {
    add(syntax, "be|le");
    add(defaults, "le");
  }
  if ((m->options & kHeader) != 0) {
    add(syntax, "head=");
    add(defaults, "head=0");
  }
  text.syntax = syntax;
  text.defaults = text.defaults.empty() ? "defaults " + defaults : text.defaults + " " + defaults;
  return text;
}

std::optional<RecipeStep> CompleteStep(const RecipeStep& step, std::string* error) {
  // The printer writes a zero as the default, so parsing its text is the
  // parser's own check of every value.
  auto recipe = ParseRecipe(PrintStep(step), error);
  if (!recipe || recipe->size() != 1) return std::nullopt;
  return std::move(recipe->front());
}

std::string PrintRecipe(const Recipe& recipe) {
  std::string out;
  for (const RecipeStep& step : recipe) {
    if (!out.empty()) out += ',';
    out += PrintStep(step);
  }
  return out;
}

}  // namespace zelvo
