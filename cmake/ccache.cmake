# A build repeated on the same machine (a second checkout, a preset wiped and made again) takes its
# objects from ccache when it is installed; an explicit CMAKE_<LANG>_COMPILER_LAUNCHER wins.
# emcc is left alone: ccache does not know it as a compiler.
find_program(LANTERN_CCACHE ccache)
if(LANTERN_CCACHE AND NOT EMSCRIPTEN)
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${LANTERN_CCACHE})
    endif()
  endforeach()
endif()
