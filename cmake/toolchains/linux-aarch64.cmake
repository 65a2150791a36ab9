# 64-bit ARM Linux (arm64), cross-built with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(linux_cross_triple aarch64-linux-gnu)
set(linux_cross_qemu qemu-aarch64)
set(BLOCKTOOLS_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
