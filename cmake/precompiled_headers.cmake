# Precompiled headers. Most of a translation unit's compile time goes into parsing the standard
# library, glm and (for tests) gtest again and again, so each of these is parsed once into a header
# that the libraries, programs and tests load instead. A header is only valid for sources compiled
# with the same options, so there is one for the build's own optimisation and one for the tests'
# lighter one; a target whose options differ from both keeps parsing its headers.
#
# ccache does not cache a source compiled against a precompiled header unless told to be sloppy
# about it, so with ccache as the launcher the default is off and the cache keeps its hits.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(arena_precompiled_default OFF)
else()
  set(arena_precompiled_default ON)
endif()
option(ARENA_PRECOMPILED_HEADERS "Parse the common system headers once per build" ${arena_precompiled_default})

# A test program's sources are compiled together, up to eight in one translation unit, which about
# halves their compile time: the project's headers and gtest's templates are compiled once per
# batch. Programs whose sources give file-local helpers the same names are compiled file by file.
option(ARENA_UNITY_TESTS "Compile each test program's sources in batches" ON)
set(ARENA_UNITY_TEST_EXCEPTIONS arena_combat_tests arena_platform_core_tests platform_ui_test)

# Headers only: nothing of our own, so editing a source never rebuilds them.
set(ARENA_PRECOMPILED_STANDARD_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem>
  <fstream> <functional> <iterator> <limits> <map> <memory> <mutex> <optional> <set> <span>
  <sstream> <string> <string_view> <system_error> <thread> <tuple> <unordered_map> <unordered_set>
  <utility> <variant> <vector>
  <glm/glm.hpp> <glm/gtc/quaternion.hpp>)

# arena_precompiled_header_owner(<name> HEADERS <headers...> [LIBRARIES <targets...>]): a target
# that does nothing but build the header for the compile options of the folder it is made in.
function(arena_precompiled_header_owner name)
  if(NOT ARENA_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(${name} OBJECT ${source})
  arena_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

function(arena_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    arena_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(arena_unity_tests)
  if(NOT ARENA_UNITY_TESTS)
    return()
  endif()
  arena_targets_below(${PROJECT_SOURCE_DIR}/tests targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST libraries AND NOT target IN_LIST ARENA_UNITY_TEST_EXCEPTIONS)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endforeach()
endfunction()

# Every C++ target below the top folder takes the owner whose compile options it shares; test
# programs the one that also holds gtest.
function(arena_share_precompiled_headers)
  if(NOT ARENA_PRECOMPILED_HEADERS)
    return()
  endif()
  set(owners)
  foreach(owner arena_test_precompiled_headers arena_precompiled_headers)
    if(TARGET ${owner})
      list(APPEND owners ${owner})
    endif()
  endforeach()
  foreach(owner ${owners})
    get_target_property(owner_options_${owner} ${owner} COMPILE_OPTIONS)
  endforeach()
  # GCC 12 reports the inlined standard library's code of a source compiled against a precompiled
  # header as if it were ours, and one of its false -Warray-bounds findings lands here.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/app/server_console.cpp DIRECTORY ${PROJECT_SOURCE_DIR}/app
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  arena_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$" OR target IN_LIST owners)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(owner ${owners})
      if(owner STREQUAL "arena_test_precompiled_headers" AND NOT "GTest::gtest" IN_LIST libraries)
        continue()
      endif()
      if("${options}" STREQUAL "${owner_options_${owner}}")
        target_precompile_headers(${target} REUSE_FROM ${owner})
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
