#include "cli/Completion.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/Commands.h"
#include "core/FileIO.h"
#include "workbench/Backends.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Recipe.h"

namespace zelvo {

namespace {

std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
  std::vector<const CLI::App*> subs;
  // The empty filter makes CLI11 return the defined subcommands. The overload without an argument
  // returns just those parsed on the current command line.
  for (const CLI::App* sub : app.get_subcommands({})) subs.push_back(sub);
  return subs;
}

std::vector<const CLI::Option*> NamedOptions(const CLI::App& app) {
  std::vector<const CLI::Option*> options;
  for (const CLI::Option* option : app.get_options())
    if (!option->get_positional()) options.push_back(option);
  return options;
}

// CLI11 stores names without dashes, so they are put back here. Short names come first: an option
// with both gives "-o", then "--output-dir".
std::vector<std::string> NamesOf(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const auto& s : option.get_snames()) names.push_back("-" + s);
  for (const auto& l : option.get_lnames()) names.push_back("--" + l);
  return names;
}

// A flag takes no value: it expects no items (its type size is still 1).
bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() != 0; }

// The first positional of a subcommand says what its first word is.
std::string FirstPositional(const CLI::App& sub) {
  // The name returned, such as METHOD or ACTION, is compared literally by both generators;
  // renaming the positional in the parser turns its completion into plain file names. Empty when
  // there is none.
  for (const CLI::Option* option : sub.get_options())
    if (option->get_positional()) return option->get_name();
  return {};
}

// Disabled methods are left out because ResolveMethod refuses them. The names are separated by
// blanks, as compgen -W and compadd expect.
std::string MethodNames() {
  std::string names;
  for (const auto& row : MethodTable())
    if (row.menu.enabled) names += (names.empty() ? "" : " ") + std::string(row.cliName);
  return names;
}

// What a recipe's step may begin with: every method name, and the method with
// each width the recipe parser takes of 1, 2, 3, 4 and 8 ("delta:2", "transpose:4").
std::string RecipeSteps() {
  std::string steps;
  for (const auto& row : MethodTable()) {
    if (!row.menu.enabled) continue;
    const std::string name(row.cliName);
    steps += (steps.empty() ? "" : " ") + name;
    if (DescribeArguments(name).syntax.find(":W") == std::string::npos) continue;
    for (const int width : {1, 2, 3, 4, 8})
      if (const std::string step = name + ":" + std::to_string(width); ParseRecipe(step, nullptr))
        steps += " " + step;
  }
  return steps;
}

// The back-ends with each level they take, as --then reads them: bench and
// search measure any back-end; compress stores one of those that are methods.
std::string BackendChoices(bool stored) {
  std::string choices;
  for (const char* family : {"zlib", "libdeflate", "zstd", "xz", "brotli"}) {
    std::vector<std::string> words{family};
    for (int level = 0; level <= 22; ++level) {
      words.push_back(std::string(family) + ":" + std::to_string(level));
      words.push_back(words.back() + "e");
    }
    for (const std::string& word : words) {
      const bool taken = stored ? ParseSteps(word, nullptr).has_value() && word.rfind("libdeflate", 0) != 0
                                : ParseBackend(word).has_value();
      if (taken) choices += (choices.empty() ? "" : " ") + word;
    }
  }
  return choices;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// A description as zsh shows it between brackets.
std::string ZshText(const std::string& text) {
  // The result sits inside a single-quoted zsh word, where "]" would end the description and ":"
  // would start the next field. "size [max: 3]" becomes "size (max\: 3)"; an apostrophe closes the
  // quotes, adds an escaped one and reopens them.
  std::string out;
  for (const char c : text) {
    if (c == '[' || c == '(') out += '(';
    else if (c == ']' || c == ')') out += ')';
    else if (c == '\'') out += "'\\''";
    else if (c == ':') out += "\\:";
    else out += c;
  }
  return out;
}

std::string BashScript(const CLI::App& app) {
  std::ostringstream s;
  std::vector<std::string> subNames;
  for (const CLI::App* sub : Subcommands(app)) subNames.push_back(sub->get_name());
  std::vector<std::string> topOptions{"--help"};
  std::vector<std::string> valueOptions;
  std::vector<std::string> folderOptions;
  auto note = [&](const CLI::App& a) {
    for (const CLI::Option* o : NamedOptions(a))
      if (TakesValue(*o))
        for (const auto& n : NamesOf(*o)) {
          auto& names = n == "-o" || n == "--output-dir" ? folderOptions : valueOptions;
          if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
  };
  for (const CLI::Option* o : NamedOptions(app))
    for (const auto& n : NamesOf(*o)) topOptions.push_back(n);
  note(app);
  for (const CLI::App* sub : Subcommands(app)) note(*sub);
  s << "# bash completion of zelvo, made by `zelvo completion bash` from its own options.\n"
    << "_zelvo() {\n"
    // Bash splits words at ":" and "="; a recipe has both, so the words are
    // taken from the line itself, split at blanks only.
    << "  local -a words=(\"${COMP_WORDS[@]}\")\n"
    << "  local cword=$COMP_CWORD\n"
    << "  if [[ -n ${COMP_LINE-} ]]; then\n"
    << "    local line=${COMP_LINE:0:COMP_POINT}\n"
    << "    read -ra words <<< \"$line\"\n"
    << "    [[ -z $line || $line == *[[:space:]] ]] && words+=('')\n"
    << "    cword=$((${#words[@]} - 1))\n"
    << "  fi\n"
    << "  local cur=${words[cword]} prev=${words[cword-1]}\n"
    << "  local methods='" << MethodNames() << "'\n"
    << "  local steps='" << RecipeSteps() << "'\n"
    << "  local backendsMeasured='" << BackendChoices(false) << "'\n"
    << "  local backendsStored='" << BackendChoices(true) << "'\n"
    << "  local sub='' at=0 i\n"
    << "  for ((i = 1; i < cword; i++)); do\n"
    << "    case ${words[i]} in\n"
    << "      --max-size) ((i++)) ;;\n"
    << "      -*) ;;\n"
    << "      *) sub=${words[i]}; at=$i; break ;;\n"
    << "    esac\n"
    << "  done\n"
    << "  case $prev in\n";
  if (!folderOptions.empty()) {
    std::string alternatives;
    for (const auto& n : folderOptions) alternatives += (alternatives.empty() ? "" : "|") + n;
    s << "    " << alternatives << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  }
  // A back-end after --then: bash replaces only the part after a ":", so the
  // replies lose what stands before it, as a recipe's do.
  s << "    --then)\n"
    << "      local backends=\"$backendsMeasured\"\n"
    << "      [[ $sub == compress ]] && backends=\"$backendsStored\"\n"
    << "      COMPREPLY=($(compgen -W \"$backends\" -- \"$cur\"))\n"
    << "      if [[ -n ${COMP_LINE-} && $cur == *:* ]]; then\n"
    << "        COMPREPLY=(\"${COMPREPLY[@]#\"${cur%:*}:\"}\")\n"
    << "      fi\n"
    << "      return ;;\n";
  std::string alternatives;
  for (const auto& n : valueOptions)
    if (n != "--then") alternatives += (alternatives.empty() ? "" : "|") + n;
  if (!alternatives.empty()) s << "    " << alternatives << ") return ;;\n";
  std::string valued = alternatives;
  for (const auto& n : folderOptions) valued += (valued.empty() ? "" : "|") + n;
  valued += (valued.empty() ? "" : "|") + std::string("--then");
  s << "  esac\n"
    << "  if [[ -z $sub ]]; then\n"
    << "    COMPREPLY=($(compgen -W '" << Join(subNames) << " " << Join(topOptions) << "' -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  local options=''\n"
    << "  case $sub in\n";
  for (const CLI::App* sub : Subcommands(app)) {
    std::vector<std::string> names{"--help"};
    for (const CLI::Option* o : NamedOptions(*sub))
      for (const auto& n : NamesOf(*o)) names.push_back(n);
    s << "    " << sub->get_name() << ") options='" << Join(names) << "' ;;\n";
  }
  s << "  esac\n"
    << "  if [[ $cur == -* ]]; then\n"
    << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  local n=0 j\n"
    << "  for ((j = at + 1; j < cword; j++)); do\n"
    // The value of an option (-o DIR, --then zstd:19) is no positional word.
    << "    case ${words[j]} in " << valued << ") ((j++)) ;; -*) ;; *) ((n++)) ;; esac\n"
    << "  done\n"
    << "  if ((n == 0)); then\n"
    << "    case $sub in\n";
  for (const CLI::App* sub : Subcommands(app)) {
    const std::string first = FirstPositional(*sub);
    if (first == "METHOD") {
      s << "      " << sub->get_name() << ") COMPREPLY=($(compgen -W \"$methods\" -- \"$cur\")); return ;;\n";
    } else if (first == "RECIPE") {
      // The steps of a recipe are written with commas: complete the step after
      // the last one. Bash replaces only its own last word, the part after a
      // ":" or "=": the replies lose what stands before it.
      s << "      " << sub->get_name() << ")\n"
        << "        local head=''\n"
        << "        [[ $cur == *,* ]] && head=${cur%,*},\n"
        << "        COMPREPLY=($(compgen -P \"$head\" -W \"$steps\" -- \"${cur##*,}\"))\n"
        << "        if [[ -n ${COMP_LINE-} && $cur == *[:=]* ]]; then\n"
        << "          local before=${cur%\"${cur##*[:=]}\"}\n"
        << "          COMPREPLY=(\"${COMPREPLY[@]#\"$before\"}\")\n"
        << "        fi\n"
        << "        return ;;\n";
    } else if (first == "ACTION") {
      s << "      " << sub->get_name() << ") COMPREPLY=($(compgen -W '" << Join(kCrcActions)
        << "' -- \"$cur\")); return ;;\n";
    } else if (first == "SHELL") {
      s << "      " << sub->get_name() << ") COMPREPLY=($(compgen -W 'bash zsh' -- \"$cur\")); return ;;\n";
    }
  }
  s << "    esac\n"
    << "  fi\n"
    << "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
    << "}\n"
    << "complete -o filenames -F _zelvo zelvo\n";
  return s.str();
}

// One option as _arguments takes it.
std::string ZshSpec(const CLI::Option& option) {
  const std::vector<std::string> names = NamesOf(option);
  const std::string text = "[" + ZshText(option.get_description()) + "]";
  std::string value;
  if (TakesValue(option)) {
    const bool folder = std::find(names.begin(), names.end(), "--output-dir") != names.end();
    value = folder ? ":folder:_files -/" : ":value:";
    if (std::find(names.begin(), names.end(), "--then") != names.end()) value = ":back-end:_zelvo_backends";
  }
  if (names.size() == 1) return "'" + names[0] + text + value + "'";
  std::string exclusive = "(" + Join(names) + ")";
  std::string braces;
  for (const auto& n : names) braces += (braces.empty() ? "" : ",") + n;
  return "'" + exclusive + "'{" + braces + "}'" + text + value + "'";
}

std::string ZshScript(const CLI::App& app) {
  std::ostringstream s;
  s << "#compdef zelvo\n"
    << "# zsh completion of zelvo, made by `zelvo completion zsh` from its own options.\n"
    << "_zelvo_methods() {\n"
    << "  compadd -- " << MethodNames() << "\n"
    << "}\n"
    << "_zelvo_steps() {\n"
    << "  compset -P '*,'\n"
    << "  compadd -- " << RecipeSteps() << "\n"
    << "}\n"
    << "_zelvo_backends() {\n"
    << "  if [[ $words[1] == compress ]]; then\n"
    << "    compadd -- " << BackendChoices(true) << "\n"
    << "  else\n"
    << "    compadd -- " << BackendChoices(false) << "\n"
    << "  fi\n"
    << "}\n"
    << "_zelvo() {\n"
    << "  local curcontext=$curcontext state line\n"
    << "  local -a subcommands\n"
    << "  subcommands=(\n";
  for (const CLI::App* sub : Subcommands(app))
    s << "    '" << sub->get_name() << ":" << ZshText(sub->get_description()) << "'\n";
  s << "  )\n"
    << "  _arguments -C \\\n";
  for (const CLI::Option* o : NamedOptions(app)) s << "    " << ZshSpec(*o) << " \\\n";
  s << "    '1:subcommand:->subcommand' \\\n"
    << "    '*::argument:->argument'\n"
    << "  case $state in\n"
    << "    subcommand) _describe -t subcommands 'zelvo subcommand' subcommands ;;\n"
    << "    argument)\n"
    << "      case $line[1] in\n";
  for (const CLI::App* sub : Subcommands(app)) {
    s << "        " << sub->get_name() << ")\n"
      << "          _arguments \\\n";
    for (const CLI::Option* o : NamedOptions(*sub)) s << "            " << ZshSpec(*o) << " \\\n";
    const std::string first = FirstPositional(*sub);
    if (first == "METHOD") s << "            '1:method:_zelvo_methods' \\\n";
    else if (first == "RECIPE") s << "            '1:recipe:_zelvo_steps' \\\n";
    else if (first == "ACTION") s << "            '1:action:(" << Join(kCrcActions) << ")' \\\n";
    else if (first == "SHELL") s << "            '1:shell:(bash zsh)' \\\n";
    s << "            '*:file:_files' ;;\n";
  }
  s << "      esac ;;\n"
    << "  esac\n"
    << "}\n"
    << "_zelvo \"$@\"\n";
  return s.str();
}

}  // namespace

std::string CompletionScript(const CLI::App& app, const std::string& shell) {
  // Any name other than "zsh", even an empty one, yields the bash script without an error.
  return shell == "zsh" ? ZshScript(app) : BashScript(app);
}

int WriteCompletion(const CLI::App& app, const std::string& shell, const std::string& file, std::ostream& out,
                    std::ostream& err) {
  const std::string script = CompletionScript(app, shell);
  if (file.empty()) {
    out << script;
    return kExitOk;
  }
  const std::vector<std::uint8_t> bytes(script.begin(), script.end());
  if (const FileStatus status = WriteFile(file, bytes); !status) {
    err << "zelvo: " << status.message << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace zelvo
