# Installation and the Debian package: the player with its audio engine beside it, a desktop
# entry and the icon tools/icon renders from the logo at build time.

if(WIN32)
  # The binding loads "bass.dll" from the executable's folder only.
  install(TARGETS lantern RUNTIME DESTINATION bin)
  install(FILES $<TARGET_FILE:lantern-audio> DESTINATION bin RENAME bass.dll)
else()
  # The binding loads the engine from the executable's own directory (SDL_GetBasePath, which
  # resolves symlinks): both go to a private directory and bin/ gets a link to the player.
  set(LANTERN_PRIVATE_DIR lib/lantern)
  install(TARGETS lantern RUNTIME DESTINATION ${LANTERN_PRIVATE_DIR})
  install(TARGETS lantern-audio LIBRARY DESTINATION ${LANTERN_PRIVATE_DIR})
  install(CODE "
    set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin_dir}\")
    message(STATUS \"Installing: \${bin_dir}/lantern -> ../${LANTERN_PRIVATE_DIR}/lantern\")
    file(CREATE_LINK \"../${LANTERN_PRIVATE_DIR}/lantern\" \"\${bin_dir}/lantern\" SYMBOLIC)
  ")
endif()

set(LANTERN_DESKTOP_FILE ${CMAKE_BINARY_DIR}/lantern.desktop)
file(CONFIGURE OUTPUT ${LANTERN_DESKTOP_FILE} CONTENT [[
[Desktop Entry]
Type=Application
Name=LANTERN.KLX
GenericName=Musicdisk player
Comment=Plays the LANTERN.KLX album by TAPE.HUM with its animated artwork
Exec=lantern %f
Icon=lantern
Terminal=false
Categories=AudioVideo;Audio;Player;
MimeType=inode/directory;
]])
# Listed as able to open folders (Open With); no mimeapps.list is installed, so it is never
# made the default over the file manager.
install(FILES ${LANTERN_DESKTOP_FILE} DESTINATION share/applications)
install(FILES ${LANTERN_ICON_PNG}
  DESTINATION share/icons/hicolor/${LANTERN_ICON_SIZE}x${LANTERN_ICON_SIZE}/apps
  RENAME lantern.png)

set(CPACK_PACKAGE_NAME lantern)
set(CPACK_PACKAGE_VENDOR "TAPE.HUM")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Musicdisk player for the LANTERN.KLX album by TAPE.HUM")
set(CPACK_PACKAGE_DESCRIPTION "Plays the five tracks of LANTERN.KLX from their floppy disks, looks for \
the missing ones every five seconds and shows a self-building background, a glitching logo and \
spectrum bars. With no disk at all it synthesises the starter track.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "lantern maintainers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Versions come from the libraries' symbol files; without dpkg-shlibdeps, name them by hand.
find_program(LANTERN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LANTERN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libopenmpt0, libkissfft-float131, libflac12, libopusenc0, libopus0, libebur128-1, libstdc++6, libc6")
endif()
include(CPack)
