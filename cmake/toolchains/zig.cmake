# Cross build with Zig's C++ compiler, a clang driver that brings the C library headers and
# libc++ of many targets, for the target named by zig_target as Zig spells it
# (x86_64-macos, aarch64-linux-musl); CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR are the
# toolchain's. scripts/install-deps.sh zig installs the pinned Zig into build/zig (and
# build/zig/zig leads to it); BLOCKTOOLS_ZIG names another one.
#
# CMake runs the compiler and the archiver through small scripts in the build folder's zig/
# (c++.sh, ar.sh, ranlib.sh), which give each call the target and keep Zig's caches in the
# build folder: the global one, where Zig builds each target's C library and libc++ on first
# use (15 to 28 s a target), shared by the builds in build/, and this build's own local one.
if(NOT BLOCKTOOLS_ZIG)
  find_program(BLOCKTOOLS_ZIG zig PATHS ${CMAKE_CURRENT_LIST_DIR}/../../build/zig
               NO_DEFAULT_PATH)
  if(NOT BLOCKTOOLS_ZIG)
    message(FATAL_ERROR "No Zig for the ${zig_target} build (bash scripts/install-deps.sh zig "
                        "installs it into build/zig)")
  endif()
endif()
# The folder of the scripts, as the first configure found it: try_compile's projects,
# configured in folders of their own, call the same scripts.
if(NOT BLOCKTOOLS_ZIG_SCRIPTS)
  set(BLOCKTOOLS_ZIG_SCRIPTS ${CMAKE_BINARY_DIR}/zig)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BLOCKTOOLS_ZIG BLOCKTOOLS_ZIG_SCRIPTS)
get_filename_component(zig_global_cache ${CMAKE_CURRENT_LIST_DIR}/../../build/zig/cache ABSOLUTE)

foreach(tool IN ITEMS c++ ar ranlib)
  set(arguments ${tool})
  if(tool STREQUAL "c++")
    set(arguments "c++ -target ${zig_target}")
  endif()
  file(CONFIGURE OUTPUT ${BLOCKTOOLS_ZIG_SCRIPTS}/${tool}.sh CONTENT "#!/bin/sh
ZIG_GLOBAL_CACHE_DIR='${zig_global_cache}' ZIG_LOCAL_CACHE_DIR='${BLOCKTOOLS_ZIG_SCRIPTS}/cache' \\
  exec '${BLOCKTOOLS_ZIG}' ${arguments} \"$@\"
")
  file(CHMOD ${BLOCKTOOLS_ZIG_SCRIPTS}/${tool}.sh PERMISSIONS OWNER_READ OWNER_WRITE
       OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CXX_COMPILER ${BLOCKTOOLS_ZIG_SCRIPTS}/c++.sh)
set(CMAKE_AR ${BLOCKTOOLS_ZIG_SCRIPTS}/ar.sh CACHE FILEPATH "Zig's archiver")
set(CMAKE_RANLIB ${BLOCKTOOLS_ZIG_SCRIPTS}/ranlib.sh CACHE FILEPATH "Zig's ranlib")

# Nothing of the build machine's is found for the target.
set(CMAKE_FIND_ROOT_PATH ${BLOCKTOOLS_ZIG_SCRIPTS}/no-root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
