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
    # The suite's runner. Now and then Wine ends with status 1 in its first milliseconds, before the
    # program has run and without a word (once in a few hundred starts on a busy machine; a program
    # of ours takes 70 ms or more to start). Such a start is made once more and noted in
    # wine-restarts.log, which scripts/windows reports.
    set(LANTERN_WINE_TEST_RUN ${CMAKE_BINARY_DIR}/wine-test-run)
    file(CONFIGURE OUTPUT ${LANTERN_WINE_TEST_RUN} @ONLY CONTENT [[#!/bin/sh
# Runs a test program under Wine, started once more when Wine gave up before the program ran.
started=$(date +%s%N)
"@LANTERN_WINE_RUN@" "$@"
rc=$?
took=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$rc" = 1 ] && [ "$took" -lt 30 ] || exit "$rc"
echo "$* ended with status 1 after $took ms; started again" >>"@CMAKE_BINARY_DIR@/wine-restarts.log"
exec "@LANTERN_WINE_RUN@" "$@"
]])
    foreach(runner ${LANTERN_WINE_RUN} ${LANTERN_WINE_TEST_RUN})
      file(CHMOD ${runner} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    endforeach()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LANTERN_WINE_TEST_RUN})
  endif()
endif()
