# Shared build settings. Warnings are on everywhere and errors only where a preset or CI asks for it
# (CMAKE_COMPILE_WARNING_AS_ERROR in the test and tsan presets): a user or packager building with
# another compiler or other flags is warned, not stopped. Sanitizers in the test and tsan builds.

add_library(pebble_options INTERFACE)
target_compile_options(pebble_options INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
target_include_directories(pebble_options INTERFACE ${PROJECT_SOURCE_DIR})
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
# are picked up on the next build.
function(pebble_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC pebble_options ${ARGN})
    add_dependencies(${name} pebble_layer_check)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pebble_options ${ARGN})
  endif()
  # What this folder may include: itself and every layer below it.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(allowed ${folder})
  foreach(dep ${ARGN})
    get_property(below GLOBAL PROPERTY PEBBLE_LAYER_ALLOWS_${dep})
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY PEBBLE_LAYER_ALLOWS_${name} ${allowed})
  list(JOIN allowed "," allowed_text)
  set_property(GLOBAL APPEND PROPERTY PEBBLE_LAYERS "${folder}=${allowed_text}")
  # Links every object of the library against only the layers below: a call upward is a link error.
  if(sources)
    add_executable(${name}_layer_link ${PROJECT_SOURCE_DIR}/cmake/layer_link.cpp)
    target_link_libraries(${name}_layer_link PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    set_target_properties(${name}_layer_link PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_link)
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
  target_link_libraries(${name} PRIVATE pebble_options GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()
