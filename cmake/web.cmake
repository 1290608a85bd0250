# emcc puts its own SDL 1 headers on the system include path; ours must come first, as -I.
set_target_properties(SDL2::SDL2 PROPERTIES SYSTEM OFF)

# The page: web_main.cpp instead of main.cpp, the engine's page half linked in, and index.html,
# the page's scripts and the tracks/ folder beside lantern.js and lantern.wasm.
add_executable(lantern ${CMAKE_SOURCE_DIR}/src/programs/web_main.cpp ${CMAKE_SOURCE_DIR}/src/album/web_disk.cpp)
target_link_libraries(lantern PRIVATE lantern_core lantern-page-engine)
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

# The engine's mix, where the sound is made: lantern_sound.wasm, which the page compiles and hands
# to its AudioWorklet (a worklet cannot fetch), and lantern_sound.js, the worklet's module: the
# engine's glue, then web/sound_worklet.js. No threads, no shared memory: any static server will do.
set(LANTERN_SOUND_WORKLET_JS ${CMAKE_SOURCE_DIR}/web/sound_worklet.js)
add_executable(lantern_sound ${CMAKE_SOURCE_DIR}/platform/audio-engine/worklet_engine.cpp)
target_link_libraries(lantern_sound PRIVATE lantern-audio-objects)
lantern_warnings(lantern_sound)
target_link_options(lantern_sound PRIVATE
  --extern-post-js ${LANTERN_SOUND_WORKLET_JS}
  -sMODULARIZE=1
  -sEXPORT_NAME=lanternSoundEngine
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=0
  --no-entry)
set_property(TARGET lantern_sound APPEND PROPERTY LINK_DEPENDS ${LANTERN_SOUND_WORKLET_JS})

# The page's folder holds what a web server serves and nothing else.
set(LANTERN_WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the page's files go")
set_target_properties(lantern lantern_sound PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LANTERN_WEB_OUTPUT_DIR})
foreach(file index.html page.js access.js sound_output.js manifest.json)
  configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${LANTERN_WEB_OUTPUT_DIR}/${file} COPYONLY)
endforeach()
file(MAKE_DIRECTORY ${LANTERN_WEB_OUTPUT_DIR}/tracks)

# The page's icons (the Media Session's artwork, the installed app's icon), rendered from the logo
# by lantern-icon built for this machine (scripts/web builds it in build/).
set(LANTERN_ICON_TOOL "" CACHE FILEPATH "lantern-icon built for the build machine")
if(NOT EXISTS "${LANTERN_ICON_TOOL}")
  message(FATAL_ERROR "the page needs LANTERN_ICON_TOOL: a lantern-icon built for this machine")
endif()
set(LANTERN_WEB_ICONS)
foreach(size 192 512)
  set(icon ${LANTERN_WEB_OUTPUT_DIR}/icon-${size}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${LANTERN_ICON_TOOL} ${CMAKE_SOURCE_DIR}/assets/logo.svg ${icon} ${size}
    DEPENDS ${LANTERN_ICON_TOOL} ${CMAKE_SOURCE_DIR}/assets/logo.svg
    COMMENT "Rendering the page's ${size} px icon from the logo"
    VERBATIM)
  list(APPEND LANTERN_WEB_ICONS ${icon})
endforeach()
add_custom_target(lantern-web-icons ALL DEPENDS ${LANTERN_WEB_ICONS})

# The service worker names its cache for this build's files, so it is written after they are.
set(LANTERN_WEB_CACHED index.html page.js access.js sound_output.js lantern.js lantern.wasm lantern_sound.js lantern_sound.wasm
  manifest.json icon-192.png icon-512.png)
set(LANTERN_WEB_SW_TEMPLATE ${CMAKE_SOURCE_DIR}/web/sw.js.in)
list(JOIN LANTERN_WEB_CACHED "," cached_arg)
add_custom_command(OUTPUT ${LANTERN_WEB_OUTPUT_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${LANTERN_WEB_OUTPUT_DIR} -DTEMPLATE=${LANTERN_WEB_SW_TEMPLATE}
    -DFILES=${cached_arg} -P ${CMAKE_SOURCE_DIR}/cmake/web_service_worker.cmake
  # lantern stands for lantern.js and lantern.wasm (lantern_sound the same), the logo for the icons.
  DEPENDS lantern lantern_sound ${LANTERN_WEB_SW_TEMPLATE} ${CMAKE_SOURCE_DIR}/cmake/web_service_worker.cmake
    ${CMAKE_SOURCE_DIR}/assets/logo.svg ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/access.js
    ${CMAKE_SOURCE_DIR}/web/sound_output.js ${CMAKE_SOURCE_DIR}/web/manifest.json
  COMMENT "Writing the page's service worker"
  VERBATIM)
add_custom_target(lantern-web-sw ALL DEPENDS ${LANTERN_WEB_OUTPUT_DIR}/sw.js)
add_dependencies(lantern-web-sw lantern-web-icons)
