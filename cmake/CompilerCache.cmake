# ccache as the compiler launcher whenever it is installed; without it the build is the same,
# only slower. The settings travel with each call instead of living in the user's ccache
# configuration, so they apply to this project's builds and nowhere else:
# - base_dir: paths under the source tree reach the compiler relative to the build directory,
#   so a fresh clone in another folder (a CI run) hits what an earlier build filled;
# - hash_dir=false: the working directory is left out of the key; the only place it still
#   shows, the debug information's compilation directory, names a build tree either way;
# - max_size: room for the four presets several times over (together about 1 GB compressed).
# QUILLARY_CCACHE=OFF at configure time builds without it.
option(QUILLARY_CCACHE "Use ccache as the compiler launcher when it is installed" ON)
if(QUILLARY_CCACHE)
  find_program(QUILLARY_CCACHE_PROGRAM ccache)
  if(QUILLARY_CCACHE_PROGRAM)
    set(quillary_launcher env
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=8G
        ${QUILLARY_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${quillary_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${quillary_launcher})
  endif()
endif()
