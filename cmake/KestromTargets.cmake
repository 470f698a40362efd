# Helpers that declare the project's subsystem libraries, tests and tools with one set of flags.
include_guard(GLOBAL)

# Subsystems from the bottom up. A subsystem may link only those before it in this list.
set(KESTROM_SUBSYSTEM_ORDER
  core platform persistence lang install_model install_run net wizard ui app)

add_library(kestrom_project_options INTERFACE)
target_compile_options(kestrom_project_options INTERFACE -Wall -Wextra -Werror -Wpedantic)
# g++ 12's optimiser reports impossible overlaps and overflows inside std::string and std::vector (its bugs
# 105329 and 105651 among others), and strings in aggregate tables "maybe uninitialized" (bug 107138); in
# optimised builds these stay warnings instead of failing the build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kestrom_project_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=stringop-overread
    -Wno-error=array-bounds -Wno-error=maybe-uninitialized>)
endif()

if(KESTROM_FUZZ)
  # Coverage instrumentation everywhere; the fuzz targets themselves link libFuzzer's main.
  set(_kestrom_sanitize_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
elseif(KESTROM_SANITIZE STREQUAL "address")
  set(_kestrom_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(KESTROM_SANITIZE STREQUAL "thread")
  set(_kestrom_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT KESTROM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KESTROM_SANITIZE must be empty, 'address' or 'thread', not '${KESTROM_SANITIZE}'")
endif()
if(_kestrom_sanitize_flags)
  # Applied to everything built here, third-party test code included, so that the runtime sees one ABI.
  add_compile_options(${_kestrom_sanitize_flags})
  add_link_options(${_kestrom_sanitize_flags})
endif()

# Fails the configuration when a source or header in the current folder (and below) includes a header of a
# subsystem that `name` does not reach through its DEPENDS: a link that goes downward can still hide an include
# that goes upward. Headers of src/lang/packs belong to the built-in packs library, not to a subsystem.
function(_kestrom_check_includes name reachable)
  file(GLOB_RECURSE files "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(header MATCHES "^install/(model|run)/")
        set(included "install_${CMAKE_MATCH_1}")
      elseif(header MATCHES "^([a-z_]+)/")
        set(included "${CMAKE_MATCH_1}")
      endif()
      if(header MATCHES "^lang/packs/" OR NOT included IN_LIST KESTROM_SUBSYSTEM_ORDER OR included STREQUAL name
         OR included IN_LIST reachable)
        continue()
      endif()
      file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${file}")
      message(FATAL_ERROR "${shown} includes \"${header}\" of subsystem '${included}', which '${name}' does not "
        "depend on: includes, like links, go downward only")
    endforeach()
  endforeach()
endfunction()

# kestrom_subsystem(<name> [SOURCES ...] [DEPENDS <subsystem> ...] [LIBS <external> ...])
# Declares the library kestrom_<name>; DEPENDS names other subsystems, which must come earlier
# in KESTROM_SUBSYSTEM_ORDER. Without SOURCES the library is an interface library.
function(kestrom_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  list(FIND KESTROM_SUBSYSTEM_ORDER ${name} own_level)
  if(own_level EQUAL -1)
    message(FATAL_ERROR "unknown subsystem '${name}'")
  endif()
  set(dep_targets)
  set(reachable ${ARG_DEPENDS})
  foreach(dep IN LISTS ARG_DEPENDS)
    list(FIND KESTROM_SUBSYSTEM_ORDER ${dep} dep_level)
    if(dep_level EQUAL -1 OR NOT dep_level LESS own_level)
      message(FATAL_ERROR "subsystem '${name}' may not depend on '${dep}': dependencies go downward only")
    endif()
    list(APPEND dep_targets kestrom_${dep})
    get_property(dep_reachable GLOBAL PROPERTY KESTROM_REACHABLE_${dep})
    list(APPEND reachable ${dep_reachable})
  endforeach()
  list(REMOVE_DUPLICATES reachable)
  set_property(GLOBAL PROPERTY KESTROM_REACHABLE_${name} ${reachable})
  _kestrom_check_includes(${name} "${reachable}")
  if(ARG_SOURCES)
    add_library(kestrom_${name} STATIC ${ARG_SOURCES})
    target_include_directories(kestrom_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrom_${name} PUBLIC ${dep_targets} ${ARG_LIBS} PRIVATE kestrom_project_options)
  else()
    add_library(kestrom_${name} INTERFACE)
    target_include_directories(kestrom_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrom_${name} INTERFACE ${dep_targets} ${ARG_LIBS})
  endif()
endfunction()

# kestrom_test(<name> SOURCES ... LIBS ... [LABELS ...] [SUFFIX text])
# A GoogleTest program run under the sandboxed test main (private HOME and XDG folders). SUFFIX is appended to
# the CTest names of its tests (for a second program built from the same sources to run them another way).
# With KESTROM_CONCURRENCY_TESTS_ONLY, only tests labelled "concurrency" are built.
function(kestrom_test name)
  cmake_parse_arguments(ARG "" "SUFFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KESTROM_CONCURRENCY_TESTS_ONLY AND NOT "concurrency" IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrom_test_main kestrom_project_options)
  set(suffix)
  if(ARG_SUFFIX)
    set(suffix TEST_SUFFIX "${ARG_SUFFIX}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${suffix}
    PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# kestrom_tool(<name> SOURCES ... LIBS ...): a command-line tool installed beside the program.
function(kestrom_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrom_project_options)
endfunction()

# kestrom_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target (KESTROM_FUZZ builds only).
function(kestrom_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrom_project_options)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
