# Writes the bash completion of mirelva-cli from what the tool prints for
# --help, so that a new option or value completes as soon as the help shows
# it. Run as
#   cmake -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=... -P make_completion.cmake
#
# The help lays out, after a line "Commands:", one "  NAME  what it does" per
# command up to the next blank line; and one option per line:
#   "  -q, --quiet  what it does"             a switch
#   "  --depth 8|10|12|16  what it does"      a value from a list
#   "  --curve FILE.amp  what it does"        a file (FILE or PATH)
#   "  --width N  what it does"               any other value
# The names and value end at the first two spaces.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
# Only line structure matters here; a ";" would split a line in two.
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(commands "")
set(options "")
set(takes_value "")
set(file_options "")
set(value_cases "")
set(in_commands FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "Commands:")
    set(in_commands TRUE)
  elseif(line STREQUAL "")
    set(in_commands FALSE)
  elseif(in_commands AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
    list(APPEND commands ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  (-([^ ]| [^ ])*)")
    # "-q, --quiet" names one option twice; "-h, --help, --version" two.
    string(REPLACE ", " ";" names "${CMAKE_MATCH_1}")
    list(POP_BACK names last)
    set(value "")
    if(last MATCHES "^([^ ]+) (.+)$")
      set(last ${CMAKE_MATCH_1})
      set(value ${CMAKE_MATCH_2})
    endif()
    list(APPEND names ${last})
    list(APPEND options ${names})
    if(value STREQUAL "")
      continue()
    endif()
    list(APPEND takes_value ${names})
    list(JOIN names " | " pattern)
    if(value MATCHES "\\|")
      string(REPLACE "|" " " words "${value}")
      string(APPEND value_cases "    ${pattern})\n"
             "      mapfile -t COMPREPLY < <(compgen -W '${words}' -- \"$cur\")\n"
             "      return\n      ;;\n")
    elseif(value MATCHES "FILE|PATH")
      list(APPEND file_options ${names})
    else()
      list(APPEND free_options ${names})
    endif()
  endif()
endforeach()

if(NOT commands OR NOT options)
  message(FATAL_ERROR "${PROGRAM} --help lists no commands or no options")
endif()
list(REMOVE_DUPLICATES options)
foreach(kind file free)
  list(JOIN ${kind}_options " | " ${kind}_pattern)
endforeach()
if(file_pattern)
  string(APPEND value_cases "    ${file_pattern})\n      _mirelva_cli_files \"$cur\"\n"
         "      return\n      ;;\n")
endif()
if(free_pattern)
  # A number or a list of numbers: nothing to offer.
  string(APPEND value_cases "    ${free_pattern})\n      COMPREPLY=()\n      return\n      ;;\n")
endif()
string(REGEX REPLACE "\n$" "" VALUE_CASES "${value_cases}")
list(JOIN options " " OPTIONS)
list(JOIN commands " " COMMANDS)
list(JOIN takes_value " | " TAKES_VALUE)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
