# Fails when a source file outside platform/ includes a header that is not on the allow list:
# everything that talks to the operating system goes through platform/, which has a POSIX side and
# a Windows side. Outside it a file includes only the C++ standard library, the project's own
# headers (in quotes), the picture libraries' headers, and the test and benchmark libraries.
#   cmake -DSOURCE_DIR=<repository> -P check_system_headers.cmake
cmake_minimum_required(VERSION 3.25)
set(directories bench bundra cindrel quantara tolvane)

# The C++ standard library, the C library's headers in their C++ form included; <csignal> is left
# out, since signals are the operating system's.
set(standard_headers
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
    climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
    filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
    ostream print queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location
    span spanstream sstream stack stacktrace stdexcept stop_token streambuf string string_view syncstream
    system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
    variant vector version)
# The libraries' own headers: pictures, SIMD intrinsics, tests and benchmarks.
set(library_pattern
    "^(spng\\.h|jpeglib\\.h|jerror\\.h|tiffio\\.h|gif_lib\\.h|qoi\\.h|webp/[a-z_]+\\.h|(Imf|Imath|Iex)[A-Za-z]*\\.h|emmintrin\\.h|gtest/gtest\\.h|gmock/gmock\\.h|benchmark/benchmark\\.h)$")

set(project_headers "")
foreach(directory IN LISTS directories ITEMS platform)
  file(GLOB_RECURSE headers LIST_DIRECTORIES false "${SOURCE_DIR}/${directory}/*.h" "${SOURCE_DIR}/${directory}/*.hpp")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    list(APPEND project_headers "${name}")
  endforeach()
endforeach()

set(offenders "")
foreach(directory IN LISTS directories)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${SOURCE_DIR}/${directory}/*.cpp" "${SOURCE_DIR}/${directory}/*.hpp"
       "${SOURCE_DIR}/${directory}/*.c" "${SOURCE_DIR}/${directory}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      set(allowed FALSE)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        if(header IN_LIST standard_headers OR header MATCHES "${library_pattern}")
          set(allowed TRUE)
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        get_filename_component(name "${CMAKE_MATCH_1}" NAME)
        if(name IN_LIST project_headers)
          set(allowed TRUE)
        endif()
      endif()
      if(NOT allowed)
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        list(APPEND offenders "${relative}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "Headers outside platform/ that are not on the allow list (move the calls behind platform/):\n  ${listed}")
endif()
message(STATUS "No system header outside platform/")
