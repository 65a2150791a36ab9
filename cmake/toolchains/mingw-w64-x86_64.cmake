# 64-bit Windows (x86-64), cross-built with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_w64_triple x86_64-w64-mingw32)
set(mingw_w64_wine wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
