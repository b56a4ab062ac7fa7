# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh does it from a release
# build) writes murvane_<version>_<arch>.deb with what `cmake --install` puts under /usr, its
# Depends worked out from the binaries by dpkg-shlibdeps.

# A Debian package keeps its copyright and changelog under /usr/share/doc/<package>, and
# compressed manual pages; the plain install gets them too (they cost nothing there).
set(MURVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/murvane)
set(MURVANE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog
  COPYONLY)
add_custom_command(OUTPUT ${MURVANE_CHANGELOG_GZ}
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(murvane_changelog ALL DEPENDS ${MURVANE_CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${MURVANE_DOC_DIR} RENAME copyright)
install(FILES ${MURVANE_CHANGELOG_GZ} DESTINATION ${MURVANE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Murvane developers")
set(CPACK_PACKAGE_CONTACT "The Murvane developers <developers@murvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music composer with a piano roll for sixteen tracks")
# Lines of at most 80 characters, as Debian asks of the extended description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Murvane is a desktop music composer: notes are placed with the mouse on a\n"
  "piano roll, the pan and the volume of every step are set in two lanes under\n"
  "it, and the song plays through the sound card with a loop range. Eight melody\n"
  "tracks each play one of a hundred single-cycle waveforms, eight drum tracks\n"
  "one of nine drum samples. Songs are saved as .mrv files and export to WAV,\n"
  "FLAC, Ogg Vorbis, Opus, MP3 and MIDI, also without a window through\n"
  "murvane-render.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # murvane_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
