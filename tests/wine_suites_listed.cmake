# cmake -DTESTS=all_tests -DSUITES=A,B,... -P wine_suites_listed.cmake
#
# Fails when one of SUITES (the suites that run under Wine, tests/CMakeLists.txt)
# is no suite of the test program: a renamed suite would otherwise drop out of
# the Wine run without a word. A suite instantiated under a prefix
# (Prefix/Suite) counts by its name after the "/", as the filter takes it.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${TESTS} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TESTS} --gtest_list_tests failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    string(REGEX REPLACE "^.*/" "" suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  endif()
endforeach()
string(REPLACE "," ";" wanted "${SUITES}")
set(missing "")
foreach(suite IN LISTS wanted)
  if(NOT suite IN_LIST suites)
    list(APPEND missing "${suite}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Listed to run under Wine but no suite of ${TESTS}: ${missing}")
endif()
