# With BLOCKTOOLS_UNITY_TESTS, each test program and test library made after this is compiled
# as one source, which includes all of its own: GoogleTest's and the standard library's
# headers are read, and their inline functions compiled, once a program rather than once a
# file, which takes about a third of the time. The tools and their libraries, made before, are
# compiled file by file as always. The developer build keeps the tests file by file too, so
# that a file that compiles only after another one's includes fails there, and so that
# clang-tidy and cppcheck find each file in its compilation database.
set(CMAKE_UNITY_BUILD ${BLOCKTOOLS_UNITY_TESTS})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)
