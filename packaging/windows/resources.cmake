# The resources of each tool's .exe, compiled by MinGW-w64's windres from tool.rc.in: the
# version that Windows shows in the file's properties, from the project's version, and the
# application manifest tool.manifest.
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE blocktools_copyright REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# blocktools_resources(TOOL DESCRIPTION): gives the program TOOL its resources, DESCRIPTION
# being what the tool does, in Spanish.
function(blocktools_resources tool description)
  set(tool_name ${tool})
  set(tool_description ${description})
  set(tool_copyright "${blocktools_copyright}. Licencia MIT")
  set(tool_manifest ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tool.manifest)
  set(patch 0)
  if(PROJECT_VERSION_PATCH)
    set(patch ${PROJECT_VERSION_PATCH})
  endif()
  set(tool_version_numbers "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${patch},0")
  set(rc ${PROJECT_BINARY_DIR}/packaging/windows/${tool}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tool.rc.in ${rc} @ONLY)
  target_sources(${tool} PRIVATE ${rc})
  # windres reads the manifest while it compiles: a changed manifest compiles it anew.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${tool} PROPERTIES OBJECT_DEPENDS
                                                                        ${tool_manifest})
endfunction()
