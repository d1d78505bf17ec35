# Run after a GoogleTest binary links (cmake -P, from pebble_test_suites in Pebble.cmake): lists the
# binary's tests and writes CTEST_FILE, which registers one CTest test per suite, so that a suite's
# cases share one process instead of paying a sanitizer process start each.
#
# A case whose expected seconds in COSTS_FILE reach LONG runs as a test of its own, named
# Suite.Case, so that no single test holds a parallel run up; the rest of its suite keeps the
# suite's name and leaves it out. Each test's COST is the sum of its cases' seconds, which is what
# CTest orders a parallel run by. The names registered are listed in the variable ENTRIES_VAR, for
# the properties the calling directory sets on all of them.
#
# Inputs: TEST_EXECUTABLE, CTEST_FILE, COSTS_FILE, LONG, DISCOVERY_TIMEOUT, ENTRIES_VAR.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed
  TIMEOUT ${DISCOVERY_TIMEOUT})
if(NOT listed EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}\n${listing_errors}")
endif()

# "seconds name" a line; names are GoogleTest's Suite.Case or a CTest test's own name. Kept as
# tenths of a second, since CMake's math() knows only integers.
function(tenths out seconds)
  string(REGEX MATCH "^([0-9]*)(\\.([0-9]))?" _ "${seconds}")
  set(whole "${CMAKE_MATCH_1}")
  set(tenth "${CMAKE_MATCH_3}")
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  if(tenth STREQUAL "")
    set(tenth 0)
  endif()
  math(EXPR value "${whole} * 10 + ${tenth}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
tenths(long_tenths "${LONG}")
if(EXISTS "${COSTS_FILE}")
  file(STRINGS "${COSTS_FILE}" cost_lines REGEX "^[0-9.]+ ")
  foreach(line IN LISTS cost_lines)
    string(REGEX MATCH "^([0-9.]+) (.*)$" _ "${line}")
    set(name "${CMAKE_MATCH_2}")
    tenths(value "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${name}" key)
    set(cost_${key} ${value})
  endforeach()
endif()

# The listing: "Suite." at the start of a line, "  Case" under it; either may end in a comment
# ("  # GetParam() = ..."), which is not part of the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_key)
    if(NOT DEFINED cases_${suite_key})
      list(APPEND suites "${suite}")
      set(cases_${suite_key} "")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(case "${CMAKE_MATCH_1}")
    # Disabled cases do not run under a suite's filter either.
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND cases_${suite_key} "${case}")
    endif()
  endif()
endforeach()

set(script "# Written by cmake/TestSuites.cmake from ${TEST_EXECUTABLE} --gtest_list_tests.\n")
set(entries "")
macro(add_entry name filter cost_tenths)
  string(APPEND script "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
  if(${cost_tenths} GREATER 0)
    math(EXPR whole "${cost_tenths} / 10")
    math(EXPR tenth "${cost_tenths} % 10")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES COST ${whole}.${tenth})\n")
  endif()
  list(APPEND entries "${name}")
endmacro()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_key)
  set(rest_cost 0)
  set(rest_count 0)
  set(alone "")
  foreach(case IN LISTS cases_${suite_key})
    string(MAKE_C_IDENTIFIER "${suite}.${case}" key)
    set(cost 0)
    if(DEFINED cost_${key})
      set(cost ${cost_${key}})
    endif()
    if(cost GREATER_EQUAL long_tenths)
      add_entry("${suite}.${case}" "${suite}.${case}" ${cost})
      list(APPEND alone "${suite}.${case}")
    else()
      math(EXPR rest_cost "${rest_cost} + ${cost}")
      math(EXPR rest_count "${rest_count} + 1")
    endif()
  endforeach()
  if(rest_count GREATER 0)
    set(filter "${suite}.*")
    if(alone)
      list(JOIN alone ":" alone_text)
      string(APPEND filter "-${alone_text}")
    endif()
    add_entry("${suite}" "${filter}" ${rest_cost})
  endif()
endforeach()

set(quoted "")
foreach(name IN LISTS entries)
  string(APPEND quoted " [==[${name}]==]")
endforeach()
string(APPEND script "set(${ENTRIES_VAR}${quoted})\n")
file(WRITE "${CTEST_FILE}" "${script}")
