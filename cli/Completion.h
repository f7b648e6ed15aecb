// The shell completions of zelvo, made from the same definitions as its --help:
// the subcommands and options of the parser, and the method names of the table.
#pragma once

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>

namespace zelvo {

// The completion script of `shell` ("bash" or "zsh").
std::string CompletionScript(const CLI::App& app, const std::string& shell);

// Writes it to `file` (a temporary file renamed into place) or, without one, to `out`.
int WriteCompletion(const CLI::App& app, const std::string& shell, const std::string& file, std::ostream& out,
                    std::ostream& err);

}  // namespace zelvo
