# Cross build for Linux on another processor with Debian's cross compilers, for the target
# named by linux_cross_triple, whose Debian architecture is BLOCKTOOLS_DEBIAN_ARCHITECTURE;
# the built programs and tests run under qemu-user's emulator linux_cross_qemu.
#
# The emulated programs load the target's C and C++ runtime from that architecture's own
# Debian packages (libc6, libstdc++6), installed beside the build machine's, and not from the
# cross compiler's copy in /usr/<triple> through qemu's -L: under qemu-user 7.2 the dynamic
# loader of that copy (glibc 2.36-8) leaves the child of a fork spinning on arm64 and
# crashing on armhf before it runs a line, and the tests start every tool from a forked
# child. The loader of the architecture's own libc6 (2.36-9 and later) runs it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${linux_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${linux_cross_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${linux_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(BLOCKTOOLS_QEMU NAMES ${linux_cross_qemu} REQUIRED)
if(NOT EXISTS /usr/lib/${linux_cross_triple}/libstdc++.so.6)
  message(FATAL_ERROR "No ${BLOCKTOOLS_DEBIAN_ARCHITECTURE} runtime for qemu-user to run the "
                      "built programs with (bash scripts/install-deps.sh arm installs it)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${BLOCKTOOLS_QEMU})
