# Linux on x86-64 with musl, linked statically, cross-built with Zig: programs that run on
# any x86-64 Linux, natively here.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_target x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux-musl.cmake)
