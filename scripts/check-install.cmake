# Installs a build tree into a scratch prefix and checks what arrived: the four programs, each of
# which runs and prints its usage; their manual pages, which render without a warning and without a
# misread escape; and their bash completions, each of which registers itself when sourced.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P scripts/check-install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

include(GNUInstallDirs)
foreach(program IN ITEMS quantara bundra cindrel tolvane)
  set(binary "${PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}")
  set(page "${PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${program}.1")
  set(completion "${PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions/${program}")
  foreach(file IN ITEMS "${binary}" "${page}" "${completion}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${program}: ${file} was not installed")
    endif()
  endforeach()
  execute_process(COMMAND "${binary}" ERROR_VARIABLE usage OUTPUT_VARIABLE usage_out)
  if(NOT "${usage}${usage_out}" MATCHES "Usage: ${program} ")
    message(FATAL_ERROR "${program} did not print its usage: ${usage}")
  endif()
  # The page as a reader sees it: plain text, without bold or underlining.
  execute_process(COMMAND groff -man -Tutf8 -ww -P-cbou "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page} does not render cleanly: ${warnings}")
  endif()
  # An escape that reached the text was not read as one.
  if(text MATCHES "[^\n]*\\\\([[(*]|f[BIRP1-4([])[^\n]*")
    message(FATAL_ERROR "${page} shows an escape as text: ${CMAKE_MATCH_0}")
  endif()
  # "\(" takes exactly two characters, so "\(lceil" renders as the ceiling bracket followed by
  # "eil" without a warning. Outside the quotes and dashes, which are written against their word,
  # a two-character escape followed at once by a letter is such a misread longer name:
  # write \[name] instead. The text is searched too, for a ceiling or floor bracket glued to "eil"
  # or "loor", whichever way the escape was written.
  file(READ "${page}" source)
  string(REGEX MATCHALL "\\\\[(][^\n][^\n][A-Za-z]+" glued "${source}")
  foreach(escape IN LISTS glued)
    string(SUBSTRING "${escape}" 2 2 name)
    if(NOT name MATCHES "^([lr]q|[oc]q|dq|aq|em|en)$")
      message(FATAL_ERROR "${page}: \"${escape}\" is read as \\(${name} followed by text; write \\[name]")
    endif()
  endforeach()
  if(text MATCHES "[^\n]*(⌈|⌉|⌊|⌋)(eil|loor)[^\n]*")
    message(FATAL_ERROR "${page} shows a bracket glued to the rest of its name: ${CMAKE_MATCH_0}")
  endif()
  execute_process(COMMAND bash -c "source \"$1\" && complete -p \"$2\"" bash "${completion}" "${program}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${completion} does not register a completion for ${program}: ${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
