# The warnings that every program of the project is built with, the tools' build and the
# Linux programs that its Windows build builds for the host (tests/windows/host) alike. Each
# project makes them errors itself: the tools' with BLOCKTOOLS_WERROR, after its hardening
# flags.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
