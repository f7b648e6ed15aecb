#include "workbench/RecipeFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/FileIO.h"

namespace zelvo {

std::optional<std::string> ReadRecipeFile(const std::string& path, const std::string& shownName, std::string* error) {
  // A recipe is one short line; a file far longer is not a recipe file.
  constexpr std::size_t kLongestRecipeFile = 1 << 20;
  std::vector<std::uint8_t> bytes;
  const FileStatus read = ReadFile(path, bytes, kLongestRecipeFile);
  if (!read) {
    *error = shownName + ": " + (read.tooLong ? "a recipe file holds one recipe of one line" : read.message);
    return std::nullopt;
  }
  std::optional<std::string> recipe;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    ++lineNumber;
    std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(end));
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (recipe) {
      *error = shownName + " line " + std::to_string(lineNumber) +
               ": a second recipe; a recipe file holds one (join the steps with commas)";
      return std::nullopt;
    }
    recipe = std::move(line);
  }
  if (!recipe) *error = shownName + ": no recipe in the file (only blank lines and # comments)";
  return recipe;
}

bool WriteRecipeFile(const std::string& path, const std::string& recipe, const std::string& comment,
                     const std::string& shownName, std::string* error) {
  const std::size_t first = recipe.find_first_not_of(" \t\r");
  if (first == std::string::npos || recipe[first] == '#' || recipe.find('\n') != std::string::npos) {
    *error = shownName + ": a recipe file holds one recipe of one line";
    return false;
  }
  std::string text;
  if (!comment.empty()) {
    std::string line = comment;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    text += "# " + line + "\n";
  }
  text += recipe + "\n";
  const FileStatus written =
      WriteFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) {
    *error = shownName + ": " + written.message;
    return false;
  }
  return true;
}

}  // namespace zelvo
