# Linux on 64-bit ARM with musl, linked statically, cross-built with Zig: programs that run
# on any arm64 Linux, here under qemu-user's qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zig_target aarch64-linux-musl)
set(zig_linux_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux-musl.cmake)
