# Shared build settings. Warnings are on everywhere and errors only where a preset or CI asks for it
# (CMAKE_COMPILE_WARNING_AS_ERROR in the test and tsan presets): a user or packager building with
# another compiler or other flags is warned, not stopped. Sanitizers in the test and tsan builds.

# Thin archives: a library's archive names its objects rather than holding a second copy of them
# (in a test build the copies came to 0.8 GB). GNU ld, gold and lld all read them.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

add_library(pebble_options INTERFACE)
target_compile_options(pebble_options INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
target_include_directories(pebble_options INTERFACE ${PROJECT_SOURCE_DIR})
# A level's outcome must come out the same in every build (the test build with sanitizers, a plain
# Release, clang), because the backend replays a player's run to believe it: no contraction of a
# multiply and an add into one rounding, and no fast-math. On everything, not only the level rules,
# so an inline function of a shared header is compiled the same wherever the linker takes it from.
target_compile_options(pebble_options INTERFACE -ffp-contract=off -fno-fast-math)
if(PEBBLE_SANITIZE AND PEBBLE_TSAN)
  message(FATAL_ERROR "PEBBLE_SANITIZE and PEBBLE_TSAN cannot be combined")
endif()
if(PEBBLE_SANITIZE)
  target_compile_options(pebble_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pebble_options INTERFACE -fsanitize=address,undefined)
endif()
if(PEBBLE_TSAN)
  target_compile_options(pebble_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pebble_options INTERFACE -fsanitize=thread)
endif()

# The layers. Each folder is one library and names the libraries below it; a folder may include
# headers only from itself and from what it links, directly or through those. pebble_layer_check
# (run before every library builds) fails the build on an include that runs the other way, and
# the link of a library's objects against only what is below it fails on a call that does.
set_property(GLOBAL PROPERTY PEBBLE_LAYERS "")

# pebble_library(NAME DEPS...) builds every .cpp of the calling folder (and its subfolders) into a
# static library linking DEPS; with no sources yet it is an interface library, so files added later
# are picked up on the next build. pebble_library(NAME FILES A B DEPS ...) builds only the files
# named (by stem: A.cpp, with A.h beside it), and pebble_library(NAME EXCEPT A B DEPS ...) every file
# but those: a folder split into two libraries (the level rules below, the rest above) names its
# lower library's files once each way. Those files get include rules of their own. SOURCE_DIR names
# the folder (from the top of the tree) when the call is not made from the folder itself.
function(pebble_library name)
  cmake_parse_arguments(PARSE_ARGV 1 lib "" "SOURCE_DIR" "FILES;EXCEPT;DEPS")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(lib_SOURCE_DIR)
    set(dir ${PROJECT_SOURCE_DIR}/${lib_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*/*.cpp)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  set(own_files "")
  if(lib_FILES)
    set(sources "")
    foreach(stem ${lib_FILES})
      foreach(ext cpp h)
        if(EXISTS ${dir}/${stem}.${ext})
          list(APPEND own_files ${folder}/${stem}.${ext})
        endif()
      endforeach()
      if(EXISTS ${dir}/${stem}.cpp)
        list(APPEND sources ${dir}/${stem}.cpp)
      endif()
    endforeach()
  endif()
  foreach(stem ${lib_EXCEPT})
    list(REMOVE_ITEM sources ${dir}/${stem}.cpp)
  endforeach()
  if(lib_FILES OR lib_EXCEPT OR lib_DEPS OR lib_SOURCE_DIR)
    set(deps ${lib_DEPS})
  else()
    set(deps ${lib_UNPARSED_ARGUMENTS})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC pebble_options ${deps})
    add_dependencies(${name} pebble_layer_check)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pebble_options ${deps})
  endif()
  # What this folder (or these files) may include: itself and every layer below it.
  if(own_files)
    set(allowed ${own_files})
  else()
    set(allowed ${folder})
  endif()
  foreach(dep ${deps})
    get_property(below GLOBAL PROPERTY PEBBLE_LAYER_ALLOWS_${dep})
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY PEBBLE_LAYER_ALLOWS_${name} ${allowed})
  list(JOIN allowed "," allowed_text)
  if(own_files)
    foreach(f ${own_files})
      set_property(GLOBAL APPEND PROPERTY PEBBLE_LAYERS "${f}=${allowed_text}")
    endforeach()
  else()
    set_property(GLOBAL APPEND PROPERTY PEBBLE_LAYERS "${folder}=${allowed_text}")
  endif()
  # Links every object of the library against only the layers below: a call upward is a link error.
  if(sources)
    add_executable(${name}_layer_link ${PROJECT_SOURCE_DIR}/cmake/layer_link.cpp)
    target_link_libraries(${name}_layer_link PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    set_target_properties(${name}_layer_link PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_link)
    # Only whether it links counts: no debug information is written into it.
    target_link_options(${name}_layer_link PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# pebble_layer(FOLDER ALLOWED...) declares the include rule of a folder built without pebble_library:
# it may include itself and the folders listed, or every folder a listed library may include.
function(pebble_layer folder)
  set(allowed ${folder})
  foreach(item ${ARGN})
    get_property(below GLOBAL PROPERTY PEBBLE_LAYER_ALLOWS_${item})
    if(below)
      list(APPEND allowed ${below})
    else()
      list(APPEND allowed ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  list(JOIN allowed "," allowed_text)
  set_property(GLOBAL APPEND PROPERTY PEBBLE_LAYERS "${folder}=${allowed_text}")
endfunction()

# Runs the include check over the folders declared so far; call once after the last pebble_library.
function(pebble_layer_rules)
  get_property(layers GLOBAL PROPERTY PEBBLE_LAYERS)
  list(JOIN layers ";" layers_text)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${layers_text}")
endfunction()

add_custom_target(pebble_layer_check
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULES=${CMAKE_BINARY_DIR}/layers.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking that includes run down the layers"
  VERBATIM)

# pebble_tests(NAME DEPS...) builds every .cpp of the calling test folder into one GoogleTest binary.
function(pebble_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE pebble_options GTest::gtest GTest::gmock pebble_test_main ${ARGN})
  pebble_test_suites(${name} TIMEOUT 300)
endfunction()

# The expected seconds of the tests (tests/costs/update-costs.py writes them from a run).
set(PEBBLE_TEST_COSTS ${PROJECT_SOURCE_DIR}/tests/costs/costs.txt)
# A case expected to take this many seconds or more is a CTest test of its own.
set(PEBBLE_TEST_ALONE_SECONDS 2.0)

# pebble_test_suites(TARGET TIMEOUT s [FIXTURES name...] [ENVIRONMENT VAR=value...]) registers the
# GoogleTest binary TARGET with CTest one suite a test (cmake/TestSuites.cmake says how the long cases
# are split off). Every one of them gets the timeout, the fixtures and the environment given, and
# the tree's scratch folder as TMPDIR (PEBBLE_TEST_SCRATCH, made by the test_scratch fixture). The
# list is made each time the binary links, as part of building it (`--target` builds it too), and
# the costs and the script are inputs of the link, so that a change to either makes the list again.
function(pebble_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "FIXTURES;ENVIRONMENT")
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(script ${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_suites.cmake
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D CTEST_FILE=${base}_suites.cmake
            -D COSTS_FILE=${PEBBLE_TEST_COSTS} -D LONG=${PEBBLE_TEST_ALONE_SECONDS} -D DISCOVERY_TIMEOUT=120
            -D ENTRIES_VAR=${target}_SUITES -P ${script}
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script} ${PEBBLE_TEST_COSTS})
  set(fixtures test_scratch ${arg_FIXTURES})
  set(environment TMPDIR=${PEBBLE_TEST_SCRATCH} ${arg_ENVIRONMENT})
  set(properties " TIMEOUT ${arg_TIMEOUT} SKIP_RETURN_CODE 77 FIXTURES_REQUIRED [==[${fixtures}]==]")
  string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
  file(WRITE ${base}_include.cmake
    "if(EXISTS [==[${base}_suites.cmake]==])\n"
    "  include([==[${base}_suites.cmake]==])\n"
    "  if(${target}_SUITES)\n"
    "    set_tests_properties(\${${target}_SUITES} PROPERTIES${properties})\n"
    "  endif()\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
