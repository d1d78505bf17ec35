# Shared build settings: warnings as errors everywhere, sanitizers in the test build.

add_library(pebble_options INTERFACE)
target_compile_options(pebble_options INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror)
target_include_directories(pebble_options INTERFACE ${PROJECT_SOURCE_DIR})
if(PEBBLE_SANITIZE)
  target_compile_options(pebble_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pebble_options INTERFACE -fsanitize=address,undefined)
endif()

# pebble_library(NAME DEPS...) builds every .cpp of the calling folder into a static library.
function(pebble_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC pebble_options ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pebble_options ${ARGN})
  endif()
endfunction()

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

# pebble_game: the components of core/, combat/, screens/, online/ and rewards/.
function(pebble_game_library)
  set(sources)
  foreach(dir core combat screens online rewards)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(pebble_game STATIC ${sources} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(pebble_game PUBLIC pebble_options pebble_platform)
endfunction()
