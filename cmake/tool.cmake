# blocktools_tool(TOOL LIBRARY): one of the project's tools, from the folder that calls it: the
# library LIBRARY, the tool's work (LIBRARY.cpp), which the fuzz target links too, and the
# program TOOL, which starts it (main.cpp).
function(blocktools_tool tool library)
  add_library(${library} STATIC ${library}.cpp)
  target_link_libraries(${library} PUBLIC dialogue bytecopy)

  add_executable(${tool} main.cpp)
  target_link_libraries(${tool} PRIVATE ${library})
  target_link_options(${tool} PRIVATE ${BLOCKTOOLS_RUNTIME_LINK_OPTIONS})
  if(WIN32)
    # main.cpp starts at wmain: the arguments arrive in UTF-16, whatever the code page.
    target_link_options(${tool} PRIVATE -municode)
  endif()
endfunction()
