# The example at the top of a public header as a program: the lines after its
# `#include <zelvo/...>` that the comment indents by three spaces, inside main,
# with `...` given sample bytes. Every method named to Encode in the example,
# its comments included, is also encoded, so that a name the example offers is
# one the library has.
#   cmake -DHEADER=zelvo.h -DLANGUAGE=CXX|C -DOUTPUT=example.cpp -P HeaderExamples.cmake
file(STRINGS ${HEADER} lines)
if(LANGUAGE STREQUAL "C")
  set(prefix " \\*")
else()
  set(prefix "//")
endif()
set(state before)
set(body "")
set(include "")
foreach(line IN LISTS lines)
  if(state STREQUAL "before")
    if(line MATCHES "^${prefix}   (#include <zelvo/[a-z_]+\\.h>)$")
      set(include "${CMAKE_MATCH_1}")
      set(state gap)
    endif()
  elseif(line MATCHES "^${prefix}   (.*)$")
    string(APPEND body "${CMAKE_MATCH_1}\n")
    set(state inside)
  elseif(state STREQUAL "inside")
    break()
  endif()
endforeach()
if(NOT include OR NOT body)
  message(FATAL_ERROR "${HEADER} has no example after an #include <zelvo/...> line")
endif()

# Methods offered to Encode: "recipe" strings and 0x type bytes.
string(REGEX MATCHALL "(zelvo_encode|Encode)\\((\"[^\"]*\"|0x[0-9A-Fa-f]+)" calls "${body}")
set(checks "")
foreach(call IN LISTS calls)
  string(REGEX REPLACE "^[a-z_A-Z]+\\(" "" method "${call}")
  if(LANGUAGE STREQUAL "C")
    string(APPEND checks "  {\n    zelvo_buffer named;\n"
      "    if (zelvo_encode(${method}, data, size, &named, NULL) != ZELVO_OK) {\n"
      "      fprintf(stderr, \"the example names %s, which does not encode\\n\", ${method});\n      return 1;\n    }\n"
      "    zelvo_free(named.data);\n  }\n")
  else()
    string(APPEND checks "  if (!zelvo::Encode(${method}, data)) {\n"
      "    std::cerr << \"the example names \" << R\"(${method})\" << \", which does not encode\\n\";\n    return 1;\n  }\n")
  endif()
endforeach()
list(LENGTH calls named)
if(named EQUAL 0)
  message(FATAL_ERROR "the example of ${HEADER} names no method to Encode")
endif()

if(LANGUAGE STREQUAL "C")
  string(CONCAT program "/* Made from the example of ${HEADER}. */\n#include <stdio.h>\n#include <string.h>\n${include}\n\n"
    "static const uint8_t data[] = \"A sample of text, a sample of text, a sample of text: 0123456789 0123456789\";\n"
    "static const size_t size = sizeof data;\n\n"
    "int main(void) {\n${body}${checks}  return status == ZELVO_OK ? 0 : 1;\n}\n")
else()
  string(REPLACE " = ...;" " = SampleBytes();" body "${body}")
  string(CONCAT program "// Made from the example of ${HEADER}.\n#undef NDEBUG\n#include <cassert>\n#include <cstdint>\n"
    "#include <iostream>\n#include <string_view>\n#include <vector>\n\n${include}\n\n"
    "static std::vector<std::uint8_t> SampleBytes() {\n"
    "  const std::string_view text = \"A sample of text, a sample of text, a sample of text: 0123456789 0123456789\";\n"
    "  return std::vector<std::uint8_t>(text.begin(), text.end());\n}\n\n"
    "int main() {\n${body}${checks}  return 0;\n}\n")
endif()
file(WRITE ${OUTPUT}.new "${program}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
