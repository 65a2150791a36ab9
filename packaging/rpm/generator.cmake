# Read by CPack for each generator of a static build (packaging.cmake): each package installs
# the default component (the programs and the manual pages) and its own. The RPM package
# takes the licence under /usr/share/licenses (component rpm), the archive the LICENSE and
# README-linux.txt beside bin/ and share/ (component archive).
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 project)
if(CPACK_GENERATOR STREQUAL "RPM")
  set(own_component rpm)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(own_component archive)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS)
foreach(component IN ITEMS Unspecified ${own_component})
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build_dir} ${project} ${component} /)
endforeach()
