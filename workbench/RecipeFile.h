// A recipe file: one recipe kept as text, read by `zelvo encode --recipe-file`
// and by the window's Apply Recipe alike, so that a file one of them accepts the
// other accepts too, with the same words for one it refuses.
#pragma once

#include <optional>
#include <string>

namespace zelvo {

// The recipe text of the file at `path`: its one line that is neither blank nor
// a comment (a line whose first character other than a blank is "#"), without
// the blanks around it. Lines end at "\n"; a "\r" before it counts as a blank.
// Nothing, with one line in *error that begins with `shownName`, for a file that
// cannot be read, is longer than 1 MiB, holds no recipe or holds more than one.
// The text is not parsed here: ParseRecipe / ParseSteps judge it.
std::optional<std::string> ReadRecipeFile(const std::string& path, const std::string& shownName, std::string* error);

// Writes `recipe` as a recipe file that ReadRecipeFile reads back as the same
// text: a "#" comment line of `comment` (its line breaks made blanks; none
// when empty), then the recipe on a line of its own. The file is written as
// every file is (core/FileIO: private until complete, then published whole),
// replacing one of the name. False, with one line in *error that begins with
// `shownName`, when the recipe is empty or spans lines, or the write fails.
bool WriteRecipeFile(const std::string& path, const std::string& recipe, const std::string& comment,
                     const std::string& shownName, std::string* error);

}  // namespace zelvo
