# The environment CTest gives the tests, checked by CTest (test tests_environment) or by hand:
#   cmake -DCTEST_COMMAND=ctest -DBUILD_DIR=build "-DSCALING_VARIABLES=QT_SCALE_FACTOR;…" \
#         -P tests/structure/CheckTestEnvironment.cmake
#
# Every test of a GoogleTest program runs with LC_ALL=C.UTF-8, and every test of an application
# program (build/tests/app) with QT_QPA_PLATFORM=offscreen as well: whatever the shell that runs
# ctest holds (a Wayland desktop sets QT_QPA_PLATFORM=wayland, an X desktop DISPLAY), the views
# are tested on the offscreen platform. Every test runs without the desktop's scaling variables
# (SCALING_VARIABLES: a desktop at 200 % sets QT_SCALE_FACTOR=2 or QT_FONT_DPI=192), so that the
# views are measured at a scale of 1. Read from what ctest itself says it will run.
cmake_minimum_required(VERSION 3.25)

if(NOT CTEST_COMMAND OR NOT BUILD_DIR OR NOT SCALING_VARIABLES)
  message(FATAL_ERROR "Give ctest, the build folder and the scaling variables: -DCTEST_COMMAND=<ctest> "
                      "-DBUILD_DIR=<path> -DSCALING_VARIABLES=<name;…>")
endif()

execute_process(COMMAND ${CTEST_COMMAND} --test-dir ${BUILD_DIR} -N -V
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests (${result}):\n${errors}")
endif()

# The numbers of the tests whose lines of the listing match `pattern` (after "<number>: "),
# sorted.
function(tests_with pattern out)
  string(REGEX MATCHALL "\n[0-9]+: ${pattern}" lines "\n${listing}")
  set(numbers "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^\n([0-9]+):" ignored "${line}")
    list(APPEND numbers ${CMAKE_MATCH_1})
  endforeach()
  list(SORT numbers COMPARE NATURAL)
  set(${out} "${numbers}" PARENT_SCOPE)
endfunction()

# The names of the tests numbered in `numbers`, for the message.
function(names_of numbers out)
  set(names "")
  foreach(number IN LISTS numbers)
    string(REGEX MATCH "\n *Test +#${number}: ([^\n]*)" ignored "\n${listing}")
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  list(JOIN names "\n  " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

tests_with("Test command: [^\n]*--gtest_filter=" programs)
tests_with("Test command: [^\n]*/tests/app/app_[a-z]+_tests [^\n]*--gtest_filter=" applicationPrograms)
tests_with(" LC_ALL=C\\.UTF-8\n" withLocale)
tests_with(" QT_QPA_PLATFORM=offscreen\n" offscreen)

list(LENGTH programs programCount)
list(LENGTH applicationPrograms applicationCount)
if(programCount EQUAL 0 OR applicationCount EQUAL 0)
  message(FATAL_ERROR "No tests of the test programs listed: build them first")
endif()

set(checks "withLocale,programs,with LC_ALL=C.UTF-8" "offscreen,applicationPrograms,with QT_QPA_PLATFORM=offscreen")
foreach(variable IN LISTS SCALING_VARIABLES)
  tests_with(" ${variable}=unset:\n" without${variable})
  list(APPEND checks "without${variable},programs,without ${variable}")
endforeach()

set(faults "")
foreach(entry IN LISTS checks)
  string(REPLACE "," ";" check "${entry}")
  list(GET check 0 having)
  list(GET check 1 due)
  list(GET check 2 environment)
  if(NOT "${${having}}" STREQUAL "${${due}}")
    set(missing ${${due}})
    if(${having})
      list(REMOVE_ITEM missing ${${having}})
    endif()
    names_of("${missing}" names)
    string(APPEND faults "\nNot run ${environment}:\n  ${names}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "The tests' environment is not what CTest must give them:${faults}")
endif()
list(JOIN SCALING_VARIABLES ", " scaling)
message(STATUS "${programCount} tests run with LC_ALL=C.UTF-8 and without ${scaling}, the ${applicationCount} of "
               "the application with QT_QPA_PLATFORM=offscreen too")
