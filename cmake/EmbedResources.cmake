# Embeds every file under a directory into a C++ source file of byte arrays.
#
#   corvane_embed_resources(<output.cpp> DIRECTORY <dir> FUNCTION <qualified function name>)
#
# defines `std::span<const corvane::core::EmbeddedResource> <function>()` (declared for the engine
# in src/core/EmbeddedResourceTable.h) over the files, ordered by relative path. A missing or
# empty directory gives an empty table. The file is regenerated when a file is added, removed or
# changed (the glob is re-checked at build time).
function(corvane_embed_resources output)
  cmake_parse_arguments(ARG "" "DIRECTORY;FUNCTION" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIRECTORY}/*")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DDIRECTORY=${ARG_DIRECTORY} -DFUNCTION=${ARG_FUNCTION} -DOUTPUT=${output}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResourcesScript.cmake
    DEPENDS ${files} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResourcesScript.cmake
    COMMENT "Embedding resources of ${ARG_DIRECTORY}"
    VERBATIM)
endfunction()
