# The hardening of Debian's own packages, for the package builds (BLOCKTOOLS_HARDENED): stack
# protector, fortified functions, full RELRO and PIE everywhere, and the control-flow
# protection that the target processor has: -fcf-protection on x86, branch protection
# (pointer authentication and BTI) on 64-bit ARM, none on 32-bit ARM.
add_compile_options(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection
                    -Wformat -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
