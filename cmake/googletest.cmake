# GoogleTest built from Debian's sources (package googletest) for a cross build: there is no
# GTest package built for the target to find. find_package(GTest) then finds this build.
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
