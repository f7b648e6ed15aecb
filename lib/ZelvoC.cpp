// The C calls of zelvo/zelvo_c.h, each a wrapper of its C++ call in
// zelvo/zelvo.h: no exception crosses into C, and the bytes handed out are
// malloc'd so that zelvo_free is free().
#include "zelvo/zelvo_c.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "zelvo/zelvo.h"

namespace {

static_assert(ZELVO_BAD_RECIPE == static_cast<int>(zelvo::Outcome::BadRecipe));
static_assert(ZELVO_CANCELLED == static_cast<int>(zelvo::Outcome::Cancelled));

zelvo_status Report(zelvo_error* error, zelvo_status status, std::string_view message) {
  if (error != nullptr) {
    error->status = status;
    const std::size_t n = std::min(message.size(), sizeof error->message - 1);
    std::memcpy(error->message, message.data(), n);
    error->message[n] = '\0';
  }
  return status;
}

// The result's bytes into a buffer of malloc, or its outcome and message.
zelvo_status Hand(const zelvo::Result& result, zelvo_buffer* out, zelvo_error* error) {
  if (!result) return Report(error, static_cast<zelvo_status>(result.outcome), result.message);
  // malloc(0) may give NULL: one byte is asked for so that success always has data.
  auto* data = static_cast<std::uint8_t*>(std::malloc(result.bytes.empty() ? 1 : result.bytes.size()));
  if (data == nullptr) return Report(error, ZELVO_OUT_OF_MEMORY, "not enough memory");
  if (!result.bytes.empty()) std::memcpy(data, result.bytes.data(), result.bytes.size());
  out->data = data;
  out->size = result.bytes.size();
  return Report(error, ZELVO_OK, "");
}

// Runs `call` with the checks every C call shares; a C++ exception becomes a status.
template <class Call>
zelvo_status Guarded(const void* input, std::size_t size, zelvo_buffer* out, zelvo_error* error, Call&& call) {
  if (out == nullptr) return Report(error, ZELVO_BAD_ARGUMENT, "the output buffer is NULL");
  out->data = nullptr;
  out->size = 0;
  if (input == nullptr && size != 0) return Report(error, ZELVO_BAD_ARGUMENT, "the input is NULL");
  try {
    return Hand(call(), out, error);
  } catch (const std::bad_alloc&) {
    return Report(error, ZELVO_OUT_OF_MEMORY, "not enough memory");
  } catch (...) {
    return Report(error, ZELVO_OUT_OF_MEMORY, "the call could not finish");
  }
}

std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size);
}

}  // namespace

extern "C" {

const char* zelvo_version(void) { return ZELVO_VERSION_STRING; }

zelvo_status zelvo_encode(const char* recipe, const uint8_t* source, size_t size, zelvo_buffer* out,
                          zelvo_error* error) {
  if (recipe == nullptr) return Report(error, ZELVO_BAD_ARGUMENT, "the recipe is NULL");
  return Guarded(source, size, out, error, [&] { return zelvo::Encode(std::string_view(recipe), Bytes(source, size)); });
}

zelvo_status zelvo_decode(const char* method, const uint8_t* encoded, size_t size, zelvo_buffer* out,
                          zelvo_error* error) {
  if (method == nullptr) return Report(error, ZELVO_BAD_ARGUMENT, "the method is NULL");
  return Guarded(encoded, size, out, error, [&] { return zelvo::Decode(std::string_view(method), Bytes(encoded, size)); });
}

zelvo_status zelvo_auto_decode(const uint8_t* encoded, size_t size, int remove_checksum_word, zelvo_buffer* out,
                               zelvo_error* error) {
  return Guarded(encoded, size, out, error, [&]() -> zelvo::Result {
    return zelvo::AutoDecode(Bytes(encoded, size), remove_checksum_word != 0);
  });
}

void zelvo_free(void* data) { std::free(data); }

}  // extern "C"
