# Turns a file into a C++ source defining a byte array and its size, at build time.
#   lantern_embed(<target> <symbol> <input file> [TEXT])
# TEXT appends a NUL so the array can be used as a C string; the size excludes it.
function(lantern_embed target symbol input)
  cmake_parse_arguments(ARG "TEXT" "" "" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol} -DTEXT=${ARG_TEXT}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # The rule lives in the calling directory; a target here makes sure it runs before ${target} builds.
  add_custom_target(embed_${symbol} DEPENDS ${out})
  add_dependencies(${target} embed_${symbol})
endfunction()
