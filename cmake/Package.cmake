# Install rules and the installer (cpack) in the layout of InstallLayout.cmake. On Linux: the Debian
# package TolvaneSetupV<version>.deb, whose name the update check looks for.
install(TARGETS tolvane RUNTIME DESTINATION "${TOLVANE_INSTALL_PROGRAM_DIR}")
install(TARGETS tolvane_videoio LIBRARY DESTINATION "${TOLVANE_INSTALL_PROGRAM_DIR}")
install(FILES ${TOLVANE_COMPANION_FILES} DESTINATION "${TOLVANE_INSTALL_PROGRAM_DIR}")

if(TOLVANE_INSTALL_LAUNCHER_DIR)
  # A relative link: the program still finds its folder through its own path.
  file(RELATIVE_PATH launcher_target "/${TOLVANE_INSTALL_LAUNCHER_DIR}" "/${TOLVANE_INSTALL_PROGRAM_DIR}/tolvane")
  install(CODE "
    set(launcher \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOLVANE_INSTALL_LAUNCHER_DIR}/tolvane\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOLVANE_INSTALL_LAUNCHER_DIR}\")
    file(REMOVE \"\${launcher}\")
    file(CREATE_LINK \"${launcher_target}\" \"\${launcher}\" SYMBOLIC)
    message(STATUS \"Installing: \${launcher} -> ${launcher_target}\")")
endif()
if(TOLVANE_INSTALL_DESKTOP_DIR)
  install(FILES "${CMAKE_SOURCE_DIR}/resources/linux/tolvane.desktop" DESTINATION "${TOLVANE_INSTALL_DESKTOP_DIR}")
endif()
if(TOLVANE_INSTALL_ICON_THEME_DIR)
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/icons/hicolor" DESTINATION "${TOLVANE_INSTALL_ICON_THEME_DIR}")
endif()

# The manual page and the changelog are kept compressed (gzip -9n, as Debian's tools expect).
function(tolvane_install_gzipped source destination name)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    execute_process(COMMAND gzip -9n -c \"${source}\"
                    OUTPUT_FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"Could not compress ${source}\")
    endif()")
endfunction()
if(TOLVANE_INSTALL_MAN_DIR)
  tolvane_install_gzipped("${CMAKE_SOURCE_DIR}/resources/linux/tolvane.1" "${TOLVANE_INSTALL_MAN_DIR}" tolvane.1.gz)
endif()
if(TOLVANE_INSTALL_DOC_DIR)
  # A native package's changelog: this version's entry, pointing at the release notes.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${CMAKE_BINARY_DIR}/package/changelog"
    "tolvane (${TOLVANE_PROGRAM_VERSION}) stable; urgency=medium\n\n"
    "  * Tolvane ${TOLVANE_PROGRAM_VERSION}. The release notes are in\n"
    "    /${TOLVANE_INSTALL_PROGRAM_DIR}/Tolvane Release Notes.txt (Info > History).\n\n"
    " -- Tolvane developers <support@tolvane.org>  ${changelog_date}\n")
  tolvane_install_gzipped("${CMAKE_BINARY_DIR}/package/changelog" "${TOLVANE_INSTALL_DOC_DIR}" changelog.gz)
  install(FILES "${CMAKE_SOURCE_DIR}/resources/linux/copyright" DESTINATION "${TOLVANE_INSTALL_DOC_DIR}")
endif()

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane developers")
set(CPACK_PACKAGE_VERSION "${TOLVANE_PROGRAM_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "TolvaneSetupV${TOLVANE_PROGRAM_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <support@tolvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "water-ski jump distances measured from video")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/resources/companion/TolvaneLicense.txt")
if(WIN32)
  # On paper: an installer of the install folder with its Start-menu shortcut.
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tolvane)
  set(CPACK_PACKAGE_EXECUTABLES tolvane Tolvane)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX "${TOLVANE_PACKAGE_PREFIX}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tolvane shows a camera's live picture of the jump course, records a clip\n"
    "when the skier hits the ramp and turns the landing point clicked in the\n"
    "clip into the jump's distance through a surveyed grid. Distances go to a\n"
    "daily log, serial scoreboards, an on-screen display and the\n"
    "WaterSkiConnect tournament service.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tolvane.org")
  # The libraries the program and its video module link, from dpkg-shlibdeps; besides them, what
  # is only loaded at run time: FFmpeg (encoding, probing) and Qt's SVG image plug-in (the tick of
  # the grid setup's lock box).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()
include(CPack)
