# GoogleTest for the test programs, and blocktools_gtests(), which registers their cases with
# CTest.
#
# A build for this machine finds the installed GTest package. A cross build (a Windows build,
# toolchains mingw-w64-*.cmake, or one for another processor, toolchains linux-*.cmake and
# zig-*-linux-musl.cmake) finds no GTest built for its target, and builds GoogleTest from
# Debian's sources (package googletest); find_package(GTest) then finds that build.
# Included before the project's warnings, which GoogleTest's own sources are not built with.
if(CMAKE_CROSSCOMPILING)
  set(BLOCKTOOLS_GOOGLETEST_SOURCE /usr/src/googletest
      CACHE PATH "GoogleTest's sources, built for cross builds")
  if(NOT EXISTS ${BLOCKTOOLS_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${BLOCKTOOLS_GOOGLETEST_SOURCE} "
                        "(apt-get install googletest)")
  endif()

  include(FetchContent)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  FetchContent_Declare(GTest SOURCE_DIR ${BLOCKTOOLS_GOOGLETEST_SOURCE} OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
endif()
find_package(GTest REQUIRED)

# blocktools_gtests(TARGET [SOURCES SOURCE...] [PROPERTIES PROPERTY VALUE...]): registers with
# CTest every GoogleTest case of the test program TARGET, each with the given test
# properties.
#
# A Linux build lists the cases by running the built program (gtest_discover_tests), through
# qemu-user in a build for another processor. A cross build for Windows reads them from the
# program's sources instead (gtest_add_tests), or from SOURCES when given (a program that is
# no target of this build, imported): listing them at build time would start the program
# under Wine before any test has booted the prefix, and a first boot takes longer than a
# listing may. Each case then requires the Wine prefix fixture
# of tests/windows. A case found in the sources runs the program with a filter that names it;
# it fails if that filter selects nothing (a case the scan misread), and it is skipped if the
# program reports a skip, as discovered cases are.
include(GoogleTest)

function(blocktools_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PROPERTIES")
  if(WIN32)
    if(arg_SOURCES)
      gtest_add_tests(TARGET ${target} SOURCES ${arg_SOURCES} TEST_LIST cases)
    else()
      gtest_add_tests(TARGET ${target} TEST_LIST cases)
    endif()
    set_tests_properties(
      ${cases}
      PROPERTIES FIXTURES_REQUIRED wine_prefix FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests"
                 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${target} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
