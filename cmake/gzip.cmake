# blocktools_gzip(SOURCE OUTPUT): a build rule that makes OUTPUT, SOURCE compressed by gzip as
# Debian's tools read manual pages and documents. -n leaves the name and time out, so that
# the same file always compresses alike.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(blocktools_gzip source output)
  string(REGEX REPLACE "\\.gz$" "" copy ${output})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
endfunction()
