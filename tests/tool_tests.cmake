# The tools' end-to-end suite: it runs the built tools on files it makes. The Linux build runs
# it against its own tools (tests/CMakeLists.txt); a Windows build builds it for Linux and runs
# it against the .exe files through Wine (tests/windows/host).
set(testing_support_sources
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp ${CMAKE_CURRENT_LIST_DIR}/scratch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/disk.cpp)
set(tool_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/corvain_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tamsel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/copy_fallback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/property_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sparse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/streams_test.cpp)

# blocktools_test_files(): the library test_files, the tests' helpers that build for every
# system the tests run on: a fresh folder for each test (folder.h) and the bytes of the files
# they make (bytes.h).
function(blocktools_test_files)
  add_library(test_files STATIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/bytes.cpp
                                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/folder.cpp)
  # Its users include folder.h and bytes.h from beside their sources. tests/ is no include
  # folder of a Windows program: its process.h would stand for MinGW-w64's <process.h>, which
  # pthread.h includes.
  target_link_libraries(test_files PUBLIC GTest::gtest)
endfunction()
