# Static Linux programs with musl, cross-built with Zig (zig.cmake) for zig_target: they need
# no C library, loader or C++ runtime of the system they run on. A build for another
# processor than the build machine's runs its programs under qemu-user's zig_linux_qemu;
# a static program needs no runtime of that architecture beside it.
set(CMAKE_SYSTEM_NAME Linux)
set(BLOCKTOOLS_STATIC ON)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# CPack strips the archive's programs with LLVM's strip, which knows every processor.
find_program(CMAKE_STRIP llvm-strip REQUIRED)
if(zig_linux_qemu)
  find_program(BLOCKTOOLS_QEMU NAMES ${zig_linux_qemu} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BLOCKTOOLS_QEMU})
endif()
