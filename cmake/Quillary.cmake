# Project-wide compile settings and helpers for libraries and their tests.

add_library(quillary_options INTERFACE)
target_compile_options(quillary_options INTERFACE
  -Wall -Wextra
  # Results must match bit for bit across compilers: no fused multiply-add.
  -ffp-contract=off
  # Source positions in messages (__FILE__, std::source_location) name files relative to the
  # project, never by a path of the build machine.
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  $<$<BOOL:${QUILLARY_WERROR}>:-Werror>)

if(QUILLARY_SANITIZE STREQUAL "address")
  target_compile_options(quillary_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quillary_options INTERFACE -fsanitize=address,undefined)
elseif(QUILLARY_SANITIZE STREQUAL "thread")
  target_compile_options(quillary_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quillary_options INTERFACE -fsanitize=thread)
elseif(NOT QUILLARY_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLARY_SANITIZE must be empty, address or thread")
endif()

# quillary_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library with its public headers under include/.
function(quillary_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC quillary_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE quillary_options ${ARG_PUBLIC_LIBS})
  endif()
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
  target_link_libraries(${name} PRIVATE quillary_options ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()
