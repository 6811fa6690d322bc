# A Windows program's resources: its version information (the project's version, which Explorer
# shows under Properties > Details) and its manifest, which runs it as the user who started it,
# with UTF-8 as its code page and paths past 260 characters allowed.
#
#   add_windows_resources(target description)
function(add_windows_resources target description)
  set(PROGRAM ${target})
  set(DESCRIPTION "${description}")
  set(WINDOWS_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(WINDOWS_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(folder ${CMAKE_BINARY_DIR}/windows-resources)
  set(MANIFEST ${folder}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${folder}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
