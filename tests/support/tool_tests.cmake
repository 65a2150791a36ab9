# The tools' end-to-end suite and the tests' helpers, for the two projects that build them.
# The suite runs the built tools on files it makes. The Linux build runs it against its own
# tools (tests/CMakeLists.txt); a Windows build builds it for Linux and runs it against the .exe
# files through Wine (tests/windows/host).
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tool_test_folder)
string(APPEND tool_test_folder /tools)
set(tool_test_sources
    ${tool_test_folder}/corvain_test.cpp
    ${tool_test_folder}/tamsel_test.cpp
    ${tool_test_folder}/terminal_test.cpp
    ${tool_test_folder}/copy_fallback_test.cpp
    ${tool_test_folder}/refusals_test.cpp
    ${tool_test_folder}/device_test.cpp
    ${tool_test_folder}/dialogue_test.cpp
    ${tool_test_folder}/fifo_test.cpp
    ${tool_test_folder}/limits_test.cpp
    ${tool_test_folder}/locale_test.cpp
    ${tool_test_folder}/made_file_test.cpp
    ${tool_test_folder}/property_test.cpp
    ${tool_test_folder}/sparse_test.cpp
    ${tool_test_folder}/streams_test.cpp)

# blocktools_test_files(): the library test_files, the tests' helpers that build for every
# system the tests run on: a fresh folder for each test (folder.h) and the bytes of the files
# they make (bytes.h).
function(blocktools_test_files)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(test_files STATIC ${dir}/bytes.cpp ${dir}/folder.cpp)
  target_include_directories(test_files PUBLIC ${dir})
  target_link_libraries(test_files PUBLIC GTest::gtest)
endfunction()

# blocktools_tool_suite(CORVAIN PATH TAMSEL PATH [LAUNCHER COMMAND...]): the library
# testing_support, which starts the tools at those paths (through the command LAUNCHER when
# given) and makes and reads their files, and the suite's program tool_tests. Each build adds
# what its tools are to testing_support's definitions, and registers the cases itself.
function(blocktools_tool_suite)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "CORVAIN;TAMSEL" "LAUNCHER")
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(testing_support STATIC ${dir}/run_tool.cpp ${dir}/scratch.cpp ${dir}/disk.cpp)
  target_link_libraries(testing_support PUBLIC test_files GTest::gtest)
  target_include_directories(testing_support PUBLIC ${dir})
  target_compile_definitions(testing_support PUBLIC CORVAIN_PATH="${arg_CORVAIN}"
                                                    TAMSEL_PATH="${arg_TAMSEL}")
  if(arg_LAUNCHER)
    list(JOIN arg_LAUNCHER "\",\"" launcher)
    target_compile_definitions(testing_support PUBLIC TOOL_LAUNCHER="${launcher}")
  endif()

  add_executable(tool_tests ${tool_test_sources})
  target_link_libraries(tool_tests PRIVATE testing_support bytecopy GTest::gtest_main util)
endfunction()
