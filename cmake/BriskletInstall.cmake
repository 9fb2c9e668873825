# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts under the prefix, and the two Debian packages one CPack run makes
# of it: brisklet (the program) and brisklet-receiver-sim (the simulated receiver, a tool for
# trying and testing the program), kept apart so the program needs none of the simulator's
# libraries.
include(GNUInstallDirs)

# Packaging round of this upstream version: its changelog is then changelog.Debian.gz.
set(BRISKLET_DEBIAN_RELEASE 1)
set(BRISKLET_DEBIAN_VERSION ${PROJECT_VERSION}-${BRISKLET_DEBIAN_RELEASE})
set(BRISKLET_CONTACT "Brisklet developers <brisklet@users.noreply.github.com>")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Files Debian wants compressed with gzip -9n (no name, no time stamp: the same bytes every build).
set(BRISKLET_PACKAGE_FILES "${CMAKE_BINARY_DIR}/package")
function(brisklet_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# Each package's copyright file and changelog.
foreach(package brisklet brisklet-receiver-sim)
  set(BRISKLET_PACKAGE_NAME ${package})
  configure_file(cmake/debian/changelog.in ${BRISKLET_PACKAGE_FILES}/${package}/changelog.Debian @ONLY)
  brisklet_gzip(${BRISKLET_PACKAGE_FILES}/${package}/changelog.Debian
                ${BRISKLET_PACKAGE_FILES}/${package}/changelog.Debian.gz)
  list(APPEND BRISKLET_PACKAGE_OUTPUTS ${BRISKLET_PACKAGE_FILES}/${package}/changelog.Debian.gz)
endforeach()
foreach(page brisklet brisklet-receiver-sim)
  brisklet_gzip(${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${BRISKLET_PACKAGE_FILES}/man/${page}.1.gz)
  list(APPEND BRISKLET_PACKAGE_OUTPUTS ${BRISKLET_PACKAGE_FILES}/man/${page}.1.gz)
endforeach()
add_custom_target(brisklet_package_files ALL DEPENDS ${BRISKLET_PACKAGE_OUTPUTS})

# Stripping (CPack's, or `cmake --install --strip`) keeps the compiler's version notes, which
# say nothing to a user; they go too.
function(brisklet_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

brisklet_install_program(brisklet program)
install(FILES app/brisklet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES app/brisklet.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${BRISKLET_PACKAGE_FILES}/man/brisklet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brisklet COMPONENT program)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brisklet/docs COMPONENT program
        PATTERN man EXCLUDE)

brisklet_install_program(brisklet-receiver-sim simulator)
install(FILES ${BRISKLET_PACKAGE_FILES}/man/brisklet-receiver-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT simulator)

foreach(package brisklet brisklet-receiver-sim)
  if(package STREQUAL brisklet)
    set(component program)
  else()
    set(component simulator)
  endif()
  install(FILES cmake/debian/copyright ${BRISKLET_PACKAGE_FILES}/${package}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program simulator)
set(CPACK_PACKAGE_NAME brisklet)
set(CPACK_PACKAGE_VENDOR "Brisklet")
set(CPACK_PACKAGE_CONTACT "${BRISKLET_CONTACT}")
# None shared by both: each package's description below starts with its own synopsis, which CPack
# would otherwise push down below the project's one-line description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BRISKLET_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries each program links, found by dpkg-shlibdeps, beside what is named below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME brisklet)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION video)
# libcurl is loaded at the first request, so shlibdeps cannot see it. Qt's X11 platform plugin
# comes with libqt6gui6, the Wayland one is a package of its own. VLC is what plays the stream:
# vlc-plugin-base reads a transport stream over HTTP and decodes it, vlc-plugin-video-output
# shows it (X11 and Wayland).
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "adduser, libcurl4 (>= 7.85), qt6-wayland, vlc-bin, vlc-plugin-base, vlc-plugin-video-output")
# The install step creates the account root's players run as (the account stays at removal:
# files it may own are not ours to judge).
set(CPACK_DEBIAN_PROGRAM_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/postinst)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "brisklet-receiver-sim")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
"front-end for Enigma satellite receivers, with live TV in VLC
Brisklet drives a satellite receiver on the local network through its
built-in web interface: it lists the receiver's bouquets and channels,
switches channels, wakes the receiver up or puts it in standby, and shows
what is on now.
.
It plays the receiver's live programme in the VLC media player, follows
channel changes, picks the audio track in the preferred language and can
have VLC transcode the stream and send it on over the network. Enigma1
receivers and Enigma2 receivers (OpenWebif and the classic WebInterface) are
both supported; which one answers is found out by itself.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME brisklet-receiver-sim)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SIMULATOR_DESCRIPTION
"simulated satellite receiver for trying and testing Brisklet
brisklet-receiver-sim answers on the loopback address as an Enigma1 or
Enigma2 receiver's web interface would: bouquets and channels, channel
changes, standby, the programme guide and optional HTTP authentication. Its
streaming port serves a real MPEG-2 transport stream of the current channel.
.
It lets Brisklet be tried without a receiver and is the receiver of
Brisklet's own tests.")
include(CPack)
