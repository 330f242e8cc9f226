# The install (cmake --install; /usr/local unless CMAKE_INSTALL_PREFIX says otherwise) and
# the Debian package made from it by CPack (under /usr).
#
#   bin/loftline                     the launcher: starts the game in the player's own folder
#                                    (games/loftline in the Debian package, as Debian keeps games)
#   libexec/loftline/loftline        the game
#   share/loftline/sound/            its sounds and music
#   share/doc/loftline/              help page (the one Help opens), copyright, changelog
#   share/applications, share/metainfo, share/icons/hicolor, share/man/man6

# The Debian documentation folder is named after the package.
set(CMAKE_INSTALL_DOCDIR share/doc/loftline CACHE PATH "Documentation (share/doc/loftline)")
include(GNUInstallDirs)
set(LOFTLINE_LAUNCHER_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the launcher goes (bin; games for Debian)")

set(loftline_app_id io.github.loftline.loftline)
set(loftline_game_dir ${CMAKE_INSTALL_LIBEXECDIR}/loftline)
set(loftline_sound_dir ${CMAKE_INSTALL_DATADIR}/loftline/sound)

install(TARGETS loftline RUNTIME DESTINATION ${loftline_game_dir})
install(DIRECTORY data/sound/ DESTINATION ${loftline_sound_dir})
install(DIRECTORY docs/help/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/help)

# Help finds the page from where the game lies: an installed game in loftline_game_dir
# takes the installed copy, a game in the build folder the checkout's (platform/help_page.cpp),
# through a link to it in the build folder, so that the game is the same wherever that lies.
file(RELATIVE_PATH game_to_help_page /${loftline_game_dir} /${CMAKE_INSTALL_DOCDIR}/help/index.html)
file(REAL_PATH ${PROJECT_BINARY_DIR} real_build_dir)
file(REAL_PATH ${PROJECT_SOURCE_DIR} real_source_dir)
if(real_build_dir STREQUAL real_source_dir)
  set(build_to_help_page docs/help/index.html)
else()
  file(CREATE_LINK ${real_source_dir}/docs/help ${PROJECT_BINARY_DIR}/checkout-help SYMBOLIC)
  set(build_to_help_page checkout-help/index.html)
endif()
target_compile_definitions(loftline_game PRIVATE
  LOFTLINE_INSTALLED_GAME_FOLDER="${loftline_game_dir}"
  LOFTLINE_INSTALLED_GAME_TO_HELP_PAGE="${game_to_help_page}"
  LOFTLINE_BUILD_TO_HELP_PAGE="${build_to_help_page}")

# The launcher finds the game and the sounds relative to itself, so the same script works
# wherever the tree is installed or unpacked.
file(RELATIVE_PATH launcher_to_game /${LOFTLINE_LAUNCHER_DIR} /${loftline_game_dir}/loftline)
file(RELATIVE_PATH launcher_to_sounds /${LOFTLINE_LAUNCHER_DIR} /${loftline_sound_dir})
set(LAUNCHER_TO_GAME ${launcher_to_game})
set(LAUNCHER_TO_SOUNDS ${launcher_to_sounds})
configure_file(desktop/loftline.in ${CMAKE_CURRENT_BINARY_DIR}/launcher/loftline @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/loftline DESTINATION ${LOFTLINE_LAUNCHER_DIR})

install(FILES desktop/${loftline_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(desktop/${loftline_app_id}.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/${loftline_app_id}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${loftline_app_id}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES desktop/icons/${size}/loftline.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Compressed without a name or time stamp, so the same sources give the same package.
set(loftline_gzipped)
foreach(pair "desktop/loftline.6|loftline.6.gz" "desktop/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${CMAKE_CURRENT_BINARY_DIR}/${target}
    DEPENDS ${source} VERBATIM)
  list(APPEND loftline_gzipped ${CMAKE_CURRENT_BINARY_DIR}/${target})
endforeach()
add_custom_target(loftline_gzipped ALL DEPENDS ${loftline_gzipped})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/loftline.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz desktop/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's documentation index lists the help page (read only under /usr).
configure_file(desktop/doc-base.in ${CMAKE_CURRENT_BINARY_DIR}/doc-base/loftline @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc-base/loftline DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base)

# cpack -G DEB (scripts/package builds with Debian's hardening flags and runs it).
# The package's game is the same wherever the checkout and the build folder lie: the compiler
# writes both down as "." (__FILE__, the debug information, which the build ID is taken from
# before the package's copy is stripped). Given here, not in the flags, so that paths with
# blanks are passed whole.
option(LOFTLINE_MAP_BUILD_PATHS "Write the checkout's and the build folder's paths as . (scripts/package)" OFF)
if(LOFTLINE_MAP_BUILD_PATHS)
  # The build folder's map last: the compiler takes the last that fits, and the build folder
  # may lie in the checkout.
  target_compile_options(loftline_game PUBLIC
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME loftline)
set(CPACK_PACKAGE_VENDOR "The Loftline developers")
set(CPACK_PACKAGE_CONTACT "The Loftline developers <loftline@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "arcade game: throw a ramp so a rolling ball jumps the obstacles")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A ball rolls right along an endless road; obstacles drop onto the road
ahead of it, and you throw a launch ramp in front of the ball so that it
jumps them. Every obstacle left behind adds points and time to the
countdown, a bonus ring speeds the game up for a while, and when the
countdown runs out the run ends. The five best runs are kept with your
initials, per user.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LOFTLINE_HOMEPAGE_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help opens the page with xdg-open; without it the item does nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
