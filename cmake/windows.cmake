# What a cross build for Windows adds to the build (toolchains mingw-w64-*.cmake).

# Every Windows program that the build or its tests start runs under Wine in this build's own
# prefix, which tests/windows/wine-start.sh boots; Wine's own messages stay off the output.
set(BLOCKTOOLS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${BLOCKTOOLS_WINE_PREFIX} WINEDEBUG=-all
                                  ${CMAKE_CROSSCOMPILING_EMULATOR})

if(BLOCKTOOLS_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
endif()
