# Our own code builds warning-free; third-party headers are included as SYSTEM.
option(LANTERN_WERROR "Treat warnings in our code as errors" ON)
function(lantern_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${LANTERN_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${LANTERN_WERROR}>:-Werror>)
  endif()
endfunction()
