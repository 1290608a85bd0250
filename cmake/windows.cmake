# The Windows build: SDL does not take over main, the run-time DLLs sit beside every executable,
# and a cross build runs its tests under Wine in a throwaway prefix inside the build tree.
add_compile_definitions(SDL_MAIN_HANDLED=)  # empty, as main.cpp spells it

if(CMAKE_CROSSCOMPILING)
  if(NOT IS_DIRECTORY "${LANTERN_WIN_PREFIX}/bin")
    message(FATAL_ERROR "LANTERN_WIN_PREFIX must name the dependency folder scripts/windows built")
  endif()
  file(GLOB LANTERN_WIN_DLLS "${LANTERN_WIN_PREFIX}/bin/*.dll")
  foreach(dir ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/tests)
    file(COPY ${LANTERN_WIN_DLLS} DESTINATION ${dir})
  endforeach()

  find_program(LANTERN_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(LANTERN_WINE64 wine64)
  if(LANTERN_WINE64)
    set(LANTERN_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
    file(CONFIGURE OUTPUT ${LANTERN_WINE_RUN} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build under Wine, in the build's own prefix, quietly.
export WINEPREFIX="@CMAKE_BINARY_DIR@/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec "@LANTERN_WINE64@" "$@"
]])
    file(CHMOD ${LANTERN_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LANTERN_WINE_RUN})
  endif()
endif()
