# The web build: Debian's emscripten, found where its em-config says it lives.
# LANTERN_WEB_PREFIX names the folder the dependencies were installed into (scripts/web sets it).
find_program(LANTERN_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${LANTERN_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE LANTERN_EMSCRIPTEN_ROOT
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${LANTERN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# Copies and fills as wasm's own memory.copy and memory.fill (every browser since 2021), not a call
# out to JavaScript for each copy of 512 bytes or more: the frame copies rows of 1280 and 2560.
set(CMAKE_C_FLAGS_INIT "-mbulk-memory")
set(CMAKE_CXX_FLAGS_INIT "-mbulk-memory")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mbulk-memory")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LANTERN_WEB_PREFIX)
if(LANTERN_WEB_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LANTERN_WEB_PREFIX})
  # Our SDL2, never emscripten's own stub (which asks for a port it would download).
  set(SDL2_DIR ${LANTERN_WEB_PREFIX}/lib/cmake/SDL2 CACHE PATH "SDL2 built by scripts/web" FORCE)
  set(ENV{PKG_CONFIG_LIBDIR} "${LANTERN_WEB_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
