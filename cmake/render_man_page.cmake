# Writes one manual page with help2man; run by mirelva_man_page() as
#   cmake -DHELP2MAN=... (-DPROGRAM=... | -DHELP_FILE=... -DVERSION_TEXT=...)
#         -DSUMMARY=... -DSEE_ALSO=... -DOUTPUT=... -P render_man_page.cmake
set(include_file ${OUTPUT}.h2m)
file(WRITE ${include_file} "[SEE ALSO]\n${SEE_ALSO}\n")
if(PROGRAM)
  set(program ${PROGRAM})
else()
  # help2man asks the program for --help and --version through the shell;
  # printing the two texts stands in for a program that answers neither.
  file(WRITE ${OUTPUT}.version "${VERSION_TEXT}\n")
  set(program --help-option='${HELP_FILE}' --version-option='${OUTPUT}.version' cat)
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${SUMMARY} --include=${include_file} ${program}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status}) for ${OUTPUT}")
endif()

# Command lines and file name patterns read best unbroken: no hyphenation
# and a ragged right margin.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.ad l\n.nh\n" page "${page}")
# The exit status follows the examples in the help text; help2man would file
# it under them.
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${include_file} ${OUTPUT}.version)
