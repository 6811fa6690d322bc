# Installs a build tree into a scratch prefix and checks what arrived: the four programs, each of
# which runs and prints its usage, and their manual pages, which render without a warning.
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
  if(NOT EXISTS "${binary}" OR NOT EXISTS "${page}")
    message(FATAL_ERROR "${program}: ${binary} or ${page} was not installed")
  endif()
  execute_process(COMMAND "${binary}" ERROR_VARIABLE usage OUTPUT_VARIABLE usage_out)
  if(NOT "${usage}${usage_out}" MATCHES "Usage: ${program} ")
    message(FATAL_ERROR "${program} did not print its usage: ${usage}")
  endif()
  execute_process(COMMAND groff -man -Tutf8 -ww -z "${page}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page} does not render cleanly: ${warnings}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
