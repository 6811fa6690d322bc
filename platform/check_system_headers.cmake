# Fails when a source file outside platform/ includes a system header: everything that talks to
# the operating system goes through platform/, which has a POSIX side and a Windows side.
#   cmake -DSOURCE_DIR=<repository> -P check_system_headers.cmake
cmake_minimum_required(VERSION 3.25)
set(directories bench bundra cindrel quantara tolvane)
set(pattern "#[ \t]*include[ \t]*<(unistd\\.h|fcntl\\.h|sys/[^>]*|signal\\.h|csignal|pthread\\.h|windows\\.h|winsock2\\.h|ws2tcpip\\.h|arpa/[^>]*|netinet/[^>]*|dirent\\.h|poll\\.h|sched\\.h|spawn\\.h|termios\\.h)>")
set(offenders "")
foreach(directory IN LISTS directories)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${SOURCE_DIR}/${directory}/*.cpp" "${SOURCE_DIR}/${directory}/*.hpp"
       "${SOURCE_DIR}/${directory}/*.c" "${SOURCE_DIR}/${directory}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
      string(STRIP "${line}" line)
      list(APPEND offenders "${relative}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "System headers outside platform/ (move the calls behind platform/):\n  ${listed}")
endif()
message(STATUS "No system header outside platform/")
