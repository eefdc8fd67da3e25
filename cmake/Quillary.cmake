# Project-wide compile settings and helpers for libraries and their tests.

# A compiler cache with a base directory (ccache's base_dir) hands the compiler source paths
# relative to the build directory instead, so that form is mapped too.
file(RELATIVE_PATH quillary_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" quillary_source_from_build "${quillary_source_from_build}")

add_library(quillary_options INTERFACE)
target_compile_options(quillary_options INTERFACE
  -Wall -Wextra
  # Results must match bit for bit across compilers: no fused multiply-add.
  -ffp-contract=off
  # Source positions in messages (__FILE__, std::source_location) name files relative to the
  # project, never by a path of the build machine.
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  -fmacro-prefix-map=${quillary_source_from_build}/=
  $<$<BOOL:${QUILLARY_WERROR}>:-Werror>)

if(QUILLARY_SANITIZE STREQUAL "address")
  target_compile_options(quillary_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quillary_options INTERFACE -fsanitize=address,undefined)
elseif(QUILLARY_SANITIZE STREQUAL "thread")
  target_compile_options(quillary_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quillary_options INTERFACE -fsanitize=thread)
elseif(QUILLARY_SANITIZE STREQUAL "fuzzer")
  # Everything is instrumented for libFuzzer's coverage; only the fuzz targets link its main.
  target_compile_options(quillary_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(quillary_options INTERFACE -fsanitize=address,undefined)
elseif(NOT QUILLARY_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLARY_SANITIZE must be empty, address, thread or fuzzer")
endif()

option(QUILLARY_UNITY_TESTS "Compile each test program's sources in batches (quillary_unity)" ON)
option(QUILLARY_UNITY_SOURCES
  "Compile the sources of each library and program in batches (quillary_unity)" ON)
set(QUILLARY_UNITY_BATCH 8 CACHE STRING "Test sources per translation unit with QUILLARY_UNITY_TESTS")
set(QUILLARY_UNITY_SOURCES_BATCH 8 CACHE STRING
  "Library and program sources per translation unit with QUILLARY_UNITY_SOURCES")

# The tests that run without an X server (labels unit and ui), with the programs they start:
# what the sanitizer build makes, and nothing of the programs' own, the benchmarks' or the
# end-to-end tests'.
add_custom_target(offscreen_tests)

# Fuzz targets exist only in the fuzz build (clang with libFuzzer); `fuzzers` builds them all.
if(QUILLARY_SANITIZE STREQUAL "fuzzer")
  add_custom_target(fuzzers)
endif()

# quillary_sources(<var> <folder> [UNIT_TESTS | E2E_TESTS])
# The one way a target names its files: every .cpp and .h of one folder (not below it), found
# by pattern, so that a new file needs no CMake edit and a removed one leaves nothing stale.
# Unit and end-to-end tests share a tests/ folder; end-to-end ones end in E2ETests.cpp:
# UNIT_TESTS takes the others, E2E_TESTS only those. A folder without a source file is a
# configure error.
function(quillary_sources var folder)
  cmake_parse_arguments(ARG "UNIT_TESTS;E2E_TESTS" "" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(ARG_UNIT_TESTS)
    list(FILTER files EXCLUDE REGEX "E2ETests\\.cpp$")
  elseif(ARG_E2E_TESTS)
    list(FILTER files INCLUDE REGEX "(E2ETests\\.cpp|\\.h)$")
  endif()
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources AND NOT folder MATCHES "(^|/)include/")
    message(FATAL_ERROR "${dir}: no source file")
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# quillary_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library with its public headers under include/.
function(quillary_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    if(QUILLARY_UNITY_SOURCES)
      quillary_unity(${name} ${QUILLARY_UNITY_SOURCES_BATCH} ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC quillary_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE quillary_options ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# quillary_build_paths(<target> <name> <path> [<name> <path> ...])
# Paths in the build tree that a target's code needs (a program it starts, a folder it writes
# to), as `const char build_paths::<name>[]` declared in "BuildPaths.h". Paths may be generator
# expressions. They are defined in one small generated source, so that no other source of the
# target compiles differently in another build tree, and a compiler cache that a build in
# another folder filled serves them all.
function(quillary_build_paths target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths)
  set(header "#pragma once\n\n// Paths in this build tree, defined in BuildPaths.cpp beside.\nnamespace build_paths {\n")
  set(source "#include \"BuildPaths.h\"\n\nnamespace build_paths {\n")
  set(names ${ARGN})
  while(names)
    list(POP_FRONT names name path)
    string(APPEND header "extern const char ${name}[];\n")
    string(APPEND source "extern const char ${name}[] = R\"path(${path})path\";\n")
  endwhile()
  string(APPEND header "}  // namespace build_paths\n")
  string(APPEND source "}  // namespace build_paths\n")
  file(GENERATE OUTPUT ${dir}/BuildPaths.h CONTENT "${header}")
  file(GENERATE OUTPUT ${dir}/BuildPaths.cpp CONTENT "${source}")
  target_sources(${target} PRIVATE ${dir}/BuildPaths.cpp)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# quillary_unity(<target> <size> <source> ...)
# The target compiles its sources <size> at a time, each batch as one translation unit that
# includes them: test programs (QUILLARY_UNITY_TESTS, QUILLARY_UNITY_BATCH at a time), libraries
# and the programs built from several sources (QUILLARY_UNITY_SOURCES,
# QUILLARY_UNITY_SOURCES_BATCH). A source spends most of its compile time on what every source of
# its target shares (the standard library, Qt, GoogleTest, the headers of the code it uses and
# the inline and template functions they make), so a batch costs little more than one source
# (HACKING.md has the figures). Turning an option off at configure time gives back one
# translation unit a source, for quicker rebuilds while editing a library.
# CMake's own unity build names the sources by absolute paths, which would make every clone's
# batches differ for the compiler cache; these name them from the source root, through an
# include path that reaches the compiler relative to the build directory like every other, so
# paths in messages are also the same as without batches. Sources of one target then share a
# translation unit: names at namespace scope of one (also in an anonymous namespace) must not
# clash with another's, in whatever batch a new file puts them. Batches are made in the order
# of the file names.
function(quillary_unity target size)
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(SORT sources)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND batch "#include \"${relative}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    list(LENGTH sources total)
    math(EXPR seen "${index} * ${size} + ${count}")
    if(count EQUAL size OR seen EQUAL total)
      set(unity ${dir}/batch${index}.cpp)
      file(GENERATE OUTPUT ${unity} CONTENT "${batch}")
      target_sources(${target} PRIVATE ${unity})
      # GCC holds a type of a header that uses a type of the main file's anonymous namespace
      # (a test's lambda handed to a task) to be the main file's own; in a batch that file is
      # no longer the main file, and the warning would flag what compiles the same either way.
      set_source_files_properties(${unity} PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}
        COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      set(batch "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
endfunction()

# quillary_test(<name> LABEL unit|ui|e2e SOURCES ... LIBS ...)
# A GoogleTest binary whose cases ctest lists one by one, with the given label.
function(quillary_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # End-to-end test sources each set their own waiting times under the same names; they are
  # also few, and built by the default preset only.
  if(QUILLARY_UNITY_TESTS AND ARG_LABEL MATCHES "^(unit|ui)$")
    quillary_unity(${name} ${QUILLARY_UNITY_BATCH} ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE quillary_options ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(ARG_LABEL MATCHES "^(unit|ui)$")
    add_dependencies(offscreen_tests ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# quillary_fuzzer(<name> FOLDER <folder> LIBS ... [RUNS n] [MAX_LEN bytes])
# A libFuzzer target built from <folder>, in the fuzz build only. Its ctest case (label fuzz)
# runs a fixed number of inputs from a fixed seed, starting from the seeds kept in
# <folder>/seeds; what it finds is written into the build tree, never into the seeds. Inputs
# are at most 64 KiB unless MAX_LEN says more (a seed longer than that is cut to it).
function(quillary_fuzzer name)
  if(NOT QUILLARY_SANITIZE STREQUAL "fuzzer")
    return()
  endif()
  cmake_parse_arguments(ARG "" "FOLDER;RUNS;MAX_LEN" "LIBS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 65536)
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/seeds)
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name}: no seed folder ${corpus}")
  endif()
  quillary_sources(sources ${ARG_FOLDER})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE quillary_options ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
            $<TARGET_FILE:${name}> -runs=${ARG_RUNS} -seed=1 -max_len=${ARG_MAX_LEN} -rss_limit_mb=2048
            -timeout=10 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${work} ${corpus})
  file(MAKE_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
