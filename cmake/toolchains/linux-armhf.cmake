# 32-bit ARM Linux with hardware floating point (armhf), cross-built with Debian's
# g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(linux_cross_triple arm-linux-gnueabihf)
set(linux_cross_qemu qemu-arm)
set(BLOCKTOOLS_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
