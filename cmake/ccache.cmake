# Compiles through ccache when it is installed, so that the many builds of
# scripts/test-all.sh (and a developer's rebuilds) take identical compilations
# from the cache instead of running the compiler again. Included at the first
# project() call through CMAKE_PROJECT_TOP_LEVEL_INCLUDES: the presets set it,
# and so do the checks that configure a build of their own.
#
# base_dir is the source tree, so absolute paths under it become relative to
# the build directory, and builds in build/NAME, build/checks-NAME or a fresh
# clone elsewhere share their results. hash_dir is off, so debug builds share
# too: the object's debug info then names the directory of the build that
# filled the cache, which only a debugger shows; the code, the symbols and the
# line tables are the same. ccache hashes the compiler, every flag and every
# header read, so a hit is the object the compiler would have made.
#
# -DVORL_CCACHE=OFF (or CCACHE_DISABLE=1 in the environment) compiles directly.
# The cache is ccache's own (~/.cache/ccache, or CCACHE_DIR), outside the tree.
option(VORL_CCACHE "Compile through ccache when it is installed" ON)
if(VORL_CCACHE AND NOT CMAKE_C_COMPILER_LAUNCHER AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VORL_CCACHE_PROGRAM ccache)
  find_program(VORL_ENV_PROGRAM env)
  if(VORL_CCACHE_PROGRAM AND VORL_ENV_PROGRAM)
    get_filename_component(vorl_ccache_base "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    set(vorl_ccache_launcher ${VORL_ENV_PROGRAM} CCACHE_BASEDIR=${vorl_ccache_base} CCACHE_NOHASHDIR=true
                             ${VORL_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER "${vorl_ccache_launcher}" CACHE STRING "Runs the C compiler (ccache)")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${vorl_ccache_launcher}" CACHE STRING "Runs the C++ compiler (ccache)")
  endif()
endif()
