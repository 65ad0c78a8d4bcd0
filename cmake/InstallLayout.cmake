# Where an installed Tolvane keeps its files, chosen here for every platform. The program finds its
# companion files beside its executable, so the executable, the video module and the companion
# files always share one folder.
#
#   Linux (Debian package, prefix /usr):
#     lib/tolvane/                  the program, tolvane_videoio.so, the companion files
#     bin/tolvane                   launcher on the PATH (a link to the program)
#     share/applications/           desktop entry
#     share/icons/hicolor/NxN/apps/ the icon in the icon theme's sizes
#     share/man/man1/               manual page
#     share/doc/tolvane/            copyright and changelog
#   Windows (an installer would follow the same rules): everything in the installation folder itself,
#   with no launcher, desktop entry or icon theme (the installer makes its own shortcuts).
if(WIN32)
  set(TOLVANE_INSTALL_PROGRAM_DIR ".")
  set(TOLVANE_INSTALL_LAUNCHER_DIR "")
  set(TOLVANE_INSTALL_DESKTOP_DIR "")
  set(TOLVANE_INSTALL_ICON_THEME_DIR "")
  set(TOLVANE_INSTALL_MAN_DIR "")
  set(TOLVANE_INSTALL_DOC_DIR "")
  set(TOLVANE_PACKAGE_PREFIX "")
else()
  set(TOLVANE_INSTALL_PROGRAM_DIR "lib/tolvane")
  set(TOLVANE_INSTALL_LAUNCHER_DIR "bin")
  set(TOLVANE_INSTALL_DESKTOP_DIR "share/applications")
  set(TOLVANE_INSTALL_ICON_THEME_DIR "share/icons")
  set(TOLVANE_INSTALL_MAN_DIR "share/man/man1")
  set(TOLVANE_INSTALL_DOC_DIR "share/doc/tolvane")
  set(TOLVANE_PACKAGE_PREFIX "/usr")
endif()
