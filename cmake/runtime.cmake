# How the programs take the C++ runtime: BLOCKTOOLS_RUNTIME_LINK_OPTIONS, the link options of
# corvain and tamsel alone (the tests link GoogleTest's shared library, which brings its own).
#
# With BLOCKTOOLS_STATIC_RUNTIME (the default), a Linux or other ELF build with g++, or with
# clang++ and libstdc++ or libc++, links the C++ runtime and the compiler's support library
# into each program (-static-libstdc++ -static-libgcc): loading them as shared libraries costs
# a short run more than the run itself, and the programs then need nothing of the system but
# its C library. Builds that take them another way already are left as they are: the Windows
# builds and the static musl builds link everything statically (-static, toolchains
# mingw-w64.cmake and zig-linux-musl.cmake), and Zig links its libc++ into macOS programs
# itself, beside the system's own libraries. BLOCKTOOLS_STATIC_RUNTIME=OFF keeps the shared
# runtime where it would be linked in.
set(BLOCKTOOLS_RUNTIME_LINK_OPTIONS "")
if(BLOCKTOOLS_STATIC_RUNTIME AND NOT (WIN32 OR APPLE OR BLOCKTOOLS_STATIC))
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-libstdc++ blocktools_links_static_libstdcxx)
  check_linker_flag(CXX -static-libgcc blocktools_links_static_libgcc)
  if(blocktools_links_static_libstdcxx AND blocktools_links_static_libgcc)
    set(BLOCKTOOLS_RUNTIME_LINK_OPTIONS -static-libstdc++ -static-libgcc)
  endif()
endif()
