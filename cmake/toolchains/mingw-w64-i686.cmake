# 32-bit Windows (i686), cross-built with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_w64_triple i686-w64-mingw32)
set(mingw_w64_wine wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
