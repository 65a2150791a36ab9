# Cross build for Windows with MinGW-w64's POSIX-threads compilers, for the target named by
# mingw_w64_triple; the built programs and tests run under the Wine loader mingw_w64_wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${mingw_w64_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_w64_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_w64_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_w64_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without it every program needs libstdc++-6.dll, libgcc's DLL and libwinpthread-1.dll
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The Wine loader for the target's programs. Debian's wine starts 64-bit programs too, but by
# starting its 32-bit loader first, which then starts wine64: about 60 ms more a program.
find_program(BLOCKTOOLS_WINE NAMES ${mingw_w64_wine} PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BLOCKTOOLS_WINE})
