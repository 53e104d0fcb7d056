# The snapshot tool's options, three ways: what --help prints, what its
# manual page lists under OPTIONS, and what the README's section on it names.
# They must be the same set.
#   cmake -DSNAPSHOT=... -DMANUAL=... -DREADME=... [-DEMULATOR=a|b] -P check_manual.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${SNAPSHOT} --help
  OUTPUT_VARIABLE help RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SNAPSHOT} --help failed (${status}): ${errors}")
endif()

# Option lines of --help begin with two spaces and the option.
string(REGEX MATCHALL "\n  --[a-z-]+" from_help "\n${help}")
list(TRANSFORM from_help STRIP)

# In the manual page: the tagged paragraphs of OPTIONS, with roff's \- as -.
file(READ ${MANUAL} manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX MATCH "\n\\.SH OPTIONS\n.*" options "${manual}")
string(REGEX REPLACE "^\n\\.SH OPTIONS\n" "" options "${options}")
string(REGEX REPLACE "\n\\.SH .*" "" options "${options}")
string(REGEX MATCHALL "\\.TP\n\\.BI? --[a-z-]+" from_manual "${options}")
list(TRANSFORM from_manual REPLACE "^\\.TP\n\\.BI? " "")

# In the README: the options in `code` within the section on the tool.
file(READ ${README} readme)
string(REGEX MATCH "\n## The snapshot tool\n.*" section "${readme}")
string(REGEX REPLACE "^\n## The snapshot tool\n" "" section "${section}")
string(REGEX REPLACE "\n## .*" "" section "${section}")
string(REGEX MATCHALL "`--[a-z-]+" from_readme "${section}")
list(TRANSFORM from_readme REPLACE "^`" "")

foreach(set IN ITEMS from_help from_manual from_readme)
  list(REMOVE_DUPLICATES ${set})
  list(SORT ${set})
endforeach()
if(NOT from_help)
  message(FATAL_ERROR "no options found in the output of --help:\n${help}")
endif()
if(NOT from_manual STREQUAL from_help OR NOT from_readme STREQUAL from_help)
  message(FATAL_ERROR "the options differ:\n  --help:      ${from_help}\n"
    "  manual page: ${from_manual}\n  README:      ${from_readme}")
endif()
message(STATUS "the same ${from_help}")
