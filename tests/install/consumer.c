/* A C11 program against the installed libzelvo: the example of zelvo/zelvo_c.h
 * (a recipe encoded and undone by automatic decoding), one layer decoded, and
 * the failures' statuses and messages.
 *   consumer FILE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zelvo/zelvo_c.h>

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) return 2;
  static uint8_t data[1 << 20];
  const size_t size = fread(data, 1, sizeof data, file);
  fclose(file);

  expect(strcmp(zelvo_version(), ZELVO_VERSION_STRING) == 0, "zelvo_version is ZELVO_VERSION_STRING");

  zelvo_buffer packed;
  zelvo_error error;
  expect(zelvo_encode("delta:2,zlib", data, size, &packed, &error) == ZELVO_OK, error.message);
  expect(error.status == ZELVO_OK && error.message[0] == '\0', "success leaves an empty message");
  expect(packed.size > 4 && packed.size < size && memcmp(packed.data, "PZLV", 4) == 0, "the zlib tag outermost");
  zelvo_buffer back;
  expect(zelvo_auto_decode(packed.data, packed.size, 0, &back, &error) == ZELVO_OK, error.message);
  expect(back.size == size && memcmp(back.data, data, size) == 0, "auto decoding gives the file back");
  zelvo_free(back.data);

  zelvo_buffer layer;
  expect(zelvo_decode("zlib", packed.data, packed.size, &layer, NULL) == ZELVO_OK, "one layer decodes");
  expect(layer.size > 4 && layer.data[0] == 0x61, "under zlib lies the delta layer");
  zelvo_free(layer.data);
  zelvo_free(packed.data);

  zelvo_buffer none = {(uint8_t*)1, 1};
  expect(zelvo_encode("lzw", data, size, &none, &error) == ZELVO_UNKNOWN_METHOD, "an unknown method");
  expect(strcmp(error.message, "unknown method \"lzw\"") == 0, error.message);
  expect(none.data == NULL && none.size == 0, "a failure hands out no bytes");
  expect(zelvo_encode("delta:3", data, size, &none, &error) == ZELVO_BAD_RECIPE, "a bad recipe");
  expect(zelvo_decode("zlib", data, size, &none, &error) == ZELVO_SOURCE_REFUSED, "no zlib tag");
  expect(zelvo_auto_decode(NULL, 0, 0, &none, &error) == ZELVO_SOURCE_REFUSED, "nothing to decode");
  expect(zelvo_encode("zlib", NULL, 5, &none, &error) == ZELVO_BAD_ARGUMENT, "a NULL input");
  expect(zelvo_encode("zlib", data, size, NULL, &error) == ZELVO_BAD_ARGUMENT, "a NULL output");
  zelvo_free(NULL);
  return failures == 0 ? 0 : 1;
}
