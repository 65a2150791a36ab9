# The hardening of Debian's own packages, for the package builds (BLOCKTOOLS_HARDENED): stack
# protector, fortified functions, full RELRO and PIE everywhere, and the control-flow
# protection that the target processor has: -fcf-protection on x86, branch protection
# (pointer authentication and BTI) on 64-bit ARM, none on 32-bit ARM.
#
# Each flag is used where the compiler or the linker takes it for the target without a
# warning: clang has no stack clash protection for macOS and calls the flag unused there,
# which would stop a build with warnings as errors, and Apple's linker has no RELRO.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
set(hardening_flags -fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  list(APPEND hardening_flags -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND hardening_flags -mbranch-protection=standard)
endif()
# Each flag is tried beside those taken before it (-Werror=format-security wants -Wformat).
set(taken_flags -D_FORTIFY_SOURCE=2)
foreach(flag IN LISTS hardening_flags)
  string(MAKE_C_IDENTIFIER "blocktools_takes${flag}" taken)
  list(JOIN taken_flags " " CMAKE_REQUIRED_FLAGS)
  string(APPEND CMAKE_REQUIRED_FLAGS " -Werror")
  check_cxx_compiler_flag(${flag} ${taken})
  if(${taken})
    list(APPEND taken_flags ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
add_compile_options(${taken_flags})
foreach(flag IN ITEMS -Wl,-z,relro -Wl,-z,now)
  string(MAKE_C_IDENTIFIER "blocktools_links${flag}" taken)
  check_linker_flag(CXX ${flag} ${taken})
  if(${taken})
    add_link_options(${flag})
  endif()
endforeach()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
