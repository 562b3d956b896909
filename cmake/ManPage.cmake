# Manual pages made at build time from the text a program prints for --help,
# so that the page and the help never tell different stories. A program that
# reads no options of its own (the dialog) has that text in a file instead.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(STATUS "help2man not found: manual pages are not built")
endif()

set(MIRELVA_RENDER_MAN_PAGE ${CMAKE_CURRENT_LIST_DIR}/render_man_page.cmake)

# mirelva_man_page(NAME <page> SUMMARY <text> SEE_ALSO <pages>
#                  PROGRAM <target> | HELP_FILE <file>)
# Installs <page>.1 into section 1 of the manual.
function(mirelva_man_page)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SUMMARY;SEE_ALSO;PROGRAM;HELP_FILE" "")
  if(NOT HELP2MAN)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.1)
  if(arg_PROGRAM)
    set(source -DPROGRAM=$<TARGET_FILE:${arg_PROGRAM}>)
    set(depends ${arg_PROGRAM})
  else()
    set(source -DHELP_FILE=${arg_HELP_FILE} "-DVERSION_TEXT=${arg_NAME} ${PROJECT_VERSION}")
    set(depends ${arg_HELP_FILE})
  endif()
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} ${source} "-DSUMMARY=${arg_SUMMARY}"
            "-DSEE_ALSO=${arg_SEE_ALSO}" -DOUTPUT=${page} -P ${MIRELVA_RENDER_MAN_PAGE}
    DEPENDS ${depends} ${MIRELVA_RENDER_MAN_PAGE}
    COMMENT "Writing the manual page ${arg_NAME}.1"
    VERBATIM)
  add_custom_target(${arg_NAME}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
