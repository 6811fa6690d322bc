# Registers the GoogleTest cases of a test program with CTest. On Linux each case is a test of its
# own (found by running the program with --gtest_list_tests). In the Windows build the program runs
# whole, once, under the cross-compiling emulator (Wine): starting Wine costs seconds, and a
# program that runs all its cases reports each failing one by name all the same.
#
#   add_test_program(target [NOT_ON_WINDOWS pattern ...])
#
# NOT_ON_WINDOWS names the cases (gtest filter patterns) that only make sense on POSIX systems;
# the Windows run leaves them out, and the caller says why beside the list.
function(add_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 TEST "" "" "NOT_ON_WINDOWS")
  # The test program's own code is compiled for a quick build rather than for speed (it is most
  # of what every build compiles); the code under test, in the libraries it links, keeps the
  # build's flags.
  target_compile_options(${target} PRIVATE -O1)
  if(WIN32)
    set(arguments --gtest_brief=1)
    if(TEST_NOT_ON_WINDOWS)
      list(JOIN TEST_NOT_ON_WINDOWS ":" excluded)
      list(APPEND arguments "--gtest_filter=-${excluded}")
    endif()
    add_test(NAME ${target} COMMAND ${target} ${arguments})
    set_tests_properties(${target} PROPERTIES TIMEOUT 1800)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
