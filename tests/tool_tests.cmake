# The tools' end-to-end suite: it runs the built tools on files it makes. The Linux build runs
# it against its own tools (tests/CMakeLists.txt); a Windows build builds it for Linux and runs
# it against the .exe files through Wine (tests/windows/host).
set(testing_support_sources
    ${CMAKE_CURRENT_LIST_DIR}/bytes.cpp ${CMAKE_CURRENT_LIST_DIR}/folder.cpp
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
