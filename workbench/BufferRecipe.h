// The recipe of a tagged buffer: the chain of methods that made it, read from
// its format tags and the parameter headers of its layers, so that the recipe
// applied to the innermost data gives the buffer again.
#pragma once

#include <string>

#include "core/CodecTypes.h"
#include "workbench/Recipe.h"

namespace zelvo {

struct BufferRecipe {
  // Innermost step first, outermost LAST: the order in which `zelvo encode`
  // applies a recipe. A transform's step carries the parameters its header
  // states; a back-end's level is not stored in its payload and is left unset
  // (`level` empty), which PrintBufferRecipe writes as the bare method name.
  Recipe recipe;
  // True when the chain was read to data that no longer begins with a tag
  // automatic decoding follows. False when the buffer has no format tag (an
  // empty recipe), or when a layer could not be looked into (no decoder in this
  // build, a damaged payload, the size limit, the step bound of automatic
  // decoding): `recipe` then holds that layer and every one outside it; a layer
  // whose parameter header cannot be read is left out, the ones outside it kept.
  bool complete = false;
  std::string why;  // when not complete: one line on where and why the reading stopped
};

// Reads the chain of `tagged`. A layer is decoded only when what lies under it
// must be known: a method that can decode a prefix is asked for the next tag
// alone, and the innermost layer is never decoded whole. Each decode is the
// decode step of the method (DecodeStep), under its size limit; at most two
// layers are held at a time. The payloads are not verified beyond that: a
// damaged innermost payload still gives its step.
BufferRecipe RecipeOfTagged(ByteSpan tagged);

// The canonical recipe (PrintRecipe), except that a back-end step whose level
// is unset is its method name alone ("zstd").
std::string PrintBufferRecipe(const Recipe& recipe);

}  // namespace zelvo
