cmake_minimum_required(VERSION 3.18)
# Fails where a pattern of a gtest filter names no case of the executables:
# the cases a label is given by name (tools/test's ThreadSanitizer run) would
# then drop out in silence once one of them is renamed.
# cmake -DFILTER=a:b:c "-DEXECUTABLES=x;y" -P check_cases_named.cmake
string(REPLACE ":" ";" patterns "${FILTER}")
foreach(pattern ${patterns})
  set(found FALSE)
  foreach(executable ${EXECUTABLES})
    execute_process(COMMAND ${executable} --gtest_list_tests "--gtest_filter=${pattern}"
                    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${executable} cannot list its tests")
    endif()
    # Cases are listed indented under their suite.
    if(listed MATCHES "\n  [^ \n]")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "no test is named by ${pattern}: rename it in tests/CMakeLists.txt too")
  endif()
endforeach()
message(STATUS "every pattern names a test")
