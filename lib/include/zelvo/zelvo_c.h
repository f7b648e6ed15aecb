/* libzelvo for C and for languages that call C (Rust, Go, ...): encode, decode
 * and automatic decoding with a recipe string, as zelvo/zelvo.h does them.
 *
 *   #include <zelvo/zelvo_c.h>
 *
 *   zelvo_buffer packed;
 *   zelvo_error error;
 *   if (zelvo_encode("delta:2,zlib", data, size, &packed, &error) != ZELVO_OK) {
 *     fprintf(stderr, "%s\n", error.message);
 *     return 1;
 *   }
 *   zelvo_buffer back;
 *   zelvo_status status = zelvo_auto_decode(packed.data, packed.size, 0, &back, &error);
 *   zelvo_free(packed.data);
 *   if (status == ZELVO_OK) zelvo_free(back.data);
 *
 * Output bytes are allocated by the library and freed by zelvo_free; on any
 * status but ZELVO_OK the output buffer is { NULL, 0 } and nothing is to be
 * freed. `error` may be NULL; when given it is always filled, with status
 * ZELVO_OK and an empty message on success. Calls share no state and may run
 * on several threads at once. Strings are UTF-8 and end with a zero byte. */
#ifndef ZELVO_ZELVO_C_H
#define ZELVO_ZELVO_C_H

#include <stddef.h>
#include <stdint.h>

#include "zelvo/version.h"

#if defined(ZELVO_LIBRARY_BUILD) && defined(__GNUC__)
#define ZELVO_C_API __attribute__((visibility("default")))
#else
#define ZELVO_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended: the values of zelvo::Outcome, and ZELVO_BAD_ARGUMENT for a
 * null pointer where a pointer is required. The values never change. */
typedef enum zelvo_status {
  ZELVO_OK = 0,
  ZELVO_SOURCE_REFUSED = 1,   /* the input was refused before the method ran */
  ZELVO_UNAVAILABLE = 2,      /* the method is disabled, or missing in this build */
  ZELVO_PAYLOAD_REFUSED = 3,  /* encode: the result broke the method's size rule */
  ZELVO_BAD_PAYLOAD = 4,      /* decode: the payload is damaged or not of this method */
  ZELVO_TOO_LARGE = 5,        /* the result would pass the size limit, or a bound of automatic decoding */
  ZELVO_OUT_OF_MEMORY = 6,    /* a buffer could not be had */
  ZELVO_CANCELLED = 7,        /* not given by these calls, which cannot be cancelled */
  ZELVO_UNKNOWN_METHOD = 8,   /* no method has the name */
  ZELVO_BAD_RECIPE = 9,       /* the recipe does not parse, or names a step that can not be used */
  ZELVO_BAD_ARGUMENT = 100    /* a required pointer is null */
} zelvo_status;

/* Bytes made by the library; free `data` with zelvo_free. */
typedef struct zelvo_buffer {
  uint8_t* data;
  size_t size;
} zelvo_buffer;

/* Why a call failed: its status and a message in plain English, cut at 511
 * bytes and ended by a zero byte. */
typedef struct zelvo_error {
  zelvo_status status;
  char message[512];
} zelvo_error;

/* "major.minor.patch" of the library the program runs with. */
ZELVO_C_API const char* zelvo_version(void);

/* Encodes `size` bytes at `source` with a recipe ("zlib", "delta:2,zlib";
 * docs/recipes.md): the tagged buffer of the last step. `source` may be NULL
 * when `size` is 0 (an empty source, which every method refuses). */
ZELVO_C_API zelvo_status zelvo_encode(const char* recipe, const uint8_t* source, size_t size, zelvo_buffer* out,
                                      zelvo_error* error);

/* Decodes one layer of the method named alone ("zlib", "delta", "61"): the
 * buffer must begin with its format tag. */
ZELVO_C_API zelvo_status zelvo_decode(const char* method, const uint8_t* encoded, size_t size, zelvo_buffer* out,
                                      zelvo_error* error);

/* Undoes a whole stack, peeling format tags while the buffer begins with one;
 * with `remove_checksum_word` non-zero, a correct checksum word in front is
 * dropped first. */
ZELVO_C_API zelvo_status zelvo_auto_decode(const uint8_t* encoded, size_t size, int remove_checksum_word,
                                           zelvo_buffer* out, zelvo_error* error);

/* Frees bytes the library made; NULL is allowed. */
ZELVO_C_API void zelvo_free(void* data);

#ifdef __cplusplus
}
#endif

#endif
