# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it.
include(GNUInstallDirs)

install(TARGETS brisklet brisklet-receiver-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES app/brisklet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES app/brisklet.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brisklet)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brisklet/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisklet)
set(CPACK_PACKAGE_VENDOR "Brisklet")
set(CPACK_PACKAGE_CONTACT "Brisklet developers <brisklet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# The libraries the programs link, found by dpkg-shlibdeps, and libcurl, which the program
# loads at its first request; the player is what it starts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "vlc-bin, vlc-plugin-base, vlc-plugin-qt, vlc-plugin-video-output")
include(CPack)
