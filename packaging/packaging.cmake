# What a package holds besides the tools and their manual pages, and how CPack builds it.
# `cmake --workflow --preset package` makes the Debian package in build/package;
# `--preset package-win64` and `package-win32` the Windows zips in build/package-win64 and
# build/package-win32; `--preset package-static-x86_64` and `package-static-aarch64` the
# static Linux archives in build/package-static-x86_64 and build/package-static-aarch64;
# `--preset package-rpm-x86_64` and `package-rpm-aarch64` the RPM packages of the same static
# builds' programs in build/package-rpm-x86_64 and build/package-rpm-aarch64.

if(NOT WIN32 AND NOT BLOCKTOOLS_STATIC)
  # The Debian package's documentation: its licence in machine-readable form and its
  # changelog, compressed as the manual pages are.
  include(${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  blocktools_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${changelog}.gz)
  add_custom_target(package_documents ALL DEPENDS ${changelog}.gz)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR Orvella)
set(CPACK_PACKAGE_CONTACT "Orvella <dev@orvella.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.orvella.example)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a block of bytes out of a file and put it back in place")
set(CPACK_PACKAGE_DESCRIPTION
    "corvain copies a counted block of bytes out of a file, starting at an offset,
into a file of its own. tamsel writes a whole file into another file at an
offset, in place: nothing before or after the block changes, and the target
never gets shorter. Together they cut a block out of a file (a disk image, a
firmware, any binary file) so that it can be edited and put back where it was.
.
Both tools are exact to the byte on files of any size, keep the holes of sparse
files, and report every failure with one line and exit status 1. They take
their parameters from the command line or through a short dialogue in Spanish.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The zip: the programs, the README and the licence, and a short guide in Spanish and
  # English for cmd, the texts with CR LF line ends, as Windows' own tools show them.
  set(windows_documents)
  foreach(document ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                   ${CMAKE_CURRENT_LIST_DIR}/windows/README-windows.txt)
    get_filename_component(name ${document} NAME)
    file(READ ${document} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/packaging/windows/${name} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${document})
    list(APPEND windows_documents ${PROJECT_BINARY_DIR}/packaging/windows/${name})
  endforeach()
  install(FILES ${windows_documents} DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

if(BLOCKTOOLS_STATIC)
  # Two packages of the same static programs and manual pages, for any Linux of the
  # processor. The archive: bin/ and share/man/ as under /usr/local, the licence and a short
  # README beside them (component archive). The RPM package: the same under /usr, the
  # licence among the system's licences (component rpm). rpm/generator.cmake gives each
  # generator its component; the programs and pages are in the default one.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/linux/README-linux.txt
          DESTINATION . COMPONENT archive)
  set(rpm_licence_dir ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${rpm_licence_dir} COMPONENT rpm)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm/generator.cmake)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)

  # blocktools-1.0-1.x86_64.rpm, blocktools-1.0-1.aarch64.rpm: the processor is the
  # toolchain's, not the build machine's. The programs are static, so rpm's own generator
  # finds no library for the package to require; rpmbuild finds them stripped already (by
  # CPack), and the pages compressed. Not relocatable: the files are where the system
  # looks for them. The payload is compressed with xz, which every rpm in use reads (zstd
  # needs rpm 4.14).
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Productivity/File utilities")
  set(CPACK_RPM_PACKAGE_SUMMARY "Cut a block of bytes out of a file and put it back in place")
  string(REPLACE "\n.\n" "\n\n" CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}")
  set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm/changelog)
  set(CPACK_RPM_COMPRESSION_TYPE xz)
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  # The package owns its files and its licence's folder; the folders above them are the
  # system's. The licence is marked as one (%license): rpm installs it even where
  # documentation is left out.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/licenses /usr/share/man /usr/share/man/man1 /usr/share/man/es
      /usr/share/man/es/man1)
  set(CPACK_RPM_USER_FILELIST "%license /usr/${rpm_licence_dir}/LICENSE")
  include(CPack)
  return()
endif()

# A native package: the project packages itself, so the version has no Debian revision and
# the changelog is changelog.gz.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build names the architecture it was built for (cmake/toolchains/linux-*.cmake); a
# native one is the build machine's.
if(BLOCKTOOLS_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BLOCKTOOLS_DEBIAN_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
