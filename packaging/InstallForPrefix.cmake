# Runs at install time, for `cmake --install` and for CPack alike. The menu
# entry and its launcher name the installed program by its full path, so
# they are written for the prefix actually installed to (the --prefix given,
# or /usr inside a package) and then installed.
#
# Set before inclusion: KAVOR_TEMPLATE_DIR, KAVOR_WORK_DIR, KAVOR_APP_ID, and
# KAVOR_BINDIR, KAVOR_LIBEXECDIR, KAVOR_DATADIR (relative to the prefix, as
# GNUInstallDirs gives them, or absolute).

foreach(dir KAVOR_BINDIR KAVOR_LIBEXECDIR KAVOR_DATADIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(KAVOR_PROGRAM "${KAVOR_BINDIR}/kavor-config")
set(launcherDir "${KAVOR_LIBEXECDIR}/kavor-config")
set(KAVOR_LAUNCHER "${launcherDir}/menu-launcher")

# A folder of its own for each destination, so that installs to different
# places from the same build at the same time (a package and a test prefix,
# say) do not share files; removed once installed.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(out "${KAVOR_WORK_DIR}/${destination}")
configure_file("${KAVOR_TEMPLATE_DIR}/menu-launcher.in" "${out}/menu-launcher" @ONLY)
configure_file("${KAVOR_TEMPLATE_DIR}/desktop-entry.desktop.in" "${out}/${KAVOR_APP_ID}.desktop" @ONLY)

file(INSTALL DESTINATION "${launcherDir}" TYPE PROGRAM FILES "${out}/menu-launcher")
file(INSTALL DESTINATION "${KAVOR_DATADIR}/applications" TYPE FILE
     FILES "${out}/${KAVOR_APP_ID}.desktop")
file(REMOVE_RECURSE "${out}")
