# What a cross build for Windows adds to the build (toolchains mingw-w64-*.cmake).

# Every Windows program that the build or its tests start runs under Wine in this build's own
# prefix, which tests/windows/wine-start.sh boots. Wine's own messages stay off the output, but
# for its errors in mapping a new process's memory: at times (about 1 start in 10,000, more on
# a busy machine) Wine can't place the process's shared user data at its fixed address and
# ends it with status 1 before its first instruction, saying "wine: failed to map the shared
# user data" on standard error. Such a start is made again, and only such a start
# (tests/windows/wine-run.sh, and the tests' own runs of the tools).
set(BLOCKTOOLS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(BLOCKTOOLS_WINE_DEBUG "-all,err+virtual")
set(CMAKE_CROSSCOMPILING_EMULATOR
    bash ${PROJECT_SOURCE_DIR}/tests/windows/wine-run.sh env WINEPREFIX=${BLOCKTOOLS_WINE_PREFIX}
    WINEDEBUG=${BLOCKTOOLS_WINE_DEBUG} ${CMAKE_CROSSCOMPILING_EMULATOR})
