# Writes help2man's extra section with each zelvo subcommand's own --help:
#   cmake -DZELVO=PROGRAM -DOUTPUT=FILE -P SubcommandHelp.cmake
execute_process(COMMAND ${ZELVO} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZELVO} --help failed")
endif()
string(REGEX REPLACE ".*\nSubcommands:\n" "" subcommands "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z-]* " names "\n${subcommands}")
set(page "[COMMANDS]\n")
foreach(entry IN LISTS names)
  string(STRIP "${entry}" name)
  execute_process(COMMAND ${ZELVO} ${name} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ZELVO} ${name} --help failed")
  endif()
  # The program as its name, not the path it was run by.
  string(REPLACE "${ZELVO}" "zelvo" text "${text}")
  # As literal roff text: backslashes and minus signs escaped, no line taken
  # for a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(APPEND page ".SS \"zelvo ${name}\"\n.nf${text}.fi\n")
endforeach()
# The table of methods, as zelvo methods prints it.
execute_process(COMMAND ${ZELVO} methods OUTPUT_VARIABLE methods RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZELVO} methods failed")
endif()
string(REPLACE "\\" "\\e" methods "${methods}")
string(REPLACE "-" "\\-" methods "${methods}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" methods "\n${methods}")
string(APPEND page "[METHODS]\n.nf${methods}.fi\n")
file(WRITE ${OUTPUT} "${page}")
