# emcc puts its own SDL 1 headers on the system include path; ours must come first, as -I.
set_target_properties(SDL2::SDL2 PROPERTIES SYSTEM OFF)

# The page: web_main.cpp instead of main.cpp, the engine's objects linked in, and index.html,
# the page's scripts and the tracks/ folder beside lantern.js and lantern.wasm.
add_executable(lantern src/player/web_main.cpp src/player/web_disk.cpp)
target_link_libraries(lantern PRIVATE lantern_core lantern-audio-objects)
lantern_warnings(lantern)
set(LANTERN_WEB_DISK_JS ${CMAKE_SOURCE_DIR}/web/lantern_disk.js)
target_link_options(lantern PRIVATE
  --js-library ${LANTERN_WEB_DISK_JS}
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  # a page cannot end the process; the runtime stays for the main loop
  -sEXIT_RUNTIME=0)
set_property(TARGET lantern APPEND PROPERTY LINK_DEPENDS ${LANTERN_WEB_DISK_JS})

# The page's folder holds what a web server serves and nothing else.
set(LANTERN_WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the page's files go")
set_target_properties(lantern PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LANTERN_WEB_OUTPUT_DIR})
foreach(file index.html page.js sound_output.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${LANTERN_WEB_OUTPUT_DIR}/${file} COPYONLY)
endforeach()
file(MAKE_DIRECTORY ${LANTERN_WEB_OUTPUT_DIR}/tracks)
