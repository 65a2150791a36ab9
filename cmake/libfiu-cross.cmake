# libfiu for the processor of a Linux cross build: Debian's libfiu0 and libfiu-dev of that
# architecture (BLOCKTOOLS_DEBIAN_ARCHITECTURE), fetched with apt-get download and unpacked
# into the build folder. They are never installed: libfiu0 can't be installed beside the
# build machine's own. Sets FIU_LIBRARY, FIU_INCLUDE_DIR and FIU_POSIX_PRELOAD, as the native
# build finds them.
set(fiu_root ${CMAKE_BINARY_DIR}/libfiu-${BLOCKTOOLS_DEBIAN_ARCHITECTURE})
set(FIU_LIBRARY ${fiu_root}/usr/lib/libfiu.so.0)
set(FIU_INCLUDE_DIR ${fiu_root}/usr/include)
set(FIU_POSIX_PRELOAD ${fiu_root}/usr/lib/fiu/fiu_posix_preload.so)
if(EXISTS ${FIU_LIBRARY} AND EXISTS ${FIU_INCLUDE_DIR}/fiu-control.h AND EXISTS ${FIU_POSIX_PRELOAD})
  return()
endif()

set(downloads ${fiu_root}/download)
file(REMOVE_RECURSE ${fiu_root})
file(MAKE_DIRECTORY ${downloads})
foreach(package IN ITEMS libfiu0 libfiu-dev)
  execute_process(
    COMMAND apt-get download ${package}:${BLOCKTOOLS_DEBIAN_ARCHITECTURE}
    WORKING_DIRECTORY ${downloads}
    RESULT_VARIABLE failed
    OUTPUT_QUIET ERROR_VARIABLE error)
  file(GLOB deb ${downloads}/${package}_*_${BLOCKTOOLS_DEBIAN_ARCHITECTURE}.deb)
  if(failed OR NOT deb)
    message(FATAL_ERROR "can't fetch ${package}:${BLOCKTOOLS_DEBIAN_ARCHITECTURE} for the "
                        "fault-injection and kill tests (bash scripts/install-deps.sh arm adds "
                        "the architecture): ${error}")
  endif()
  execute_process(COMMAND dpkg-deb -x ${deb} ${fiu_root} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "can't unpack ${deb}")
  endif()
endforeach()
