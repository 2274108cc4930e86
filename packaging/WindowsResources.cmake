# The resources of a Windows program: its name and version, which
# Explorer shows in the file's properties, and the program's icon, which
# Explorer, the taskbar and the Start menu entry show. The descriptions are
# ASCII: the resource compiler reads its input in the system's code page.
#
#   kavor_windows_resource(PROGRAM DESCRIPTION ICO_FILE RC_FILE)
#
# writes RC_FILE from cmake/KavorVersion.rc.in. Used by Windows.cmake, and by
# the Linux build's check of the icon and the resource script.
function(kavor_windows_resource program description ico rc)
  set(KAVOR_RC_NAME "${program}")
  set(KAVOR_RC_DESCRIPTION "${description}")
  set(KAVOR_ICO_FILE "${ico}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/KavorVersion.rc.in" "${rc}" @ONLY)
endfunction()

# The sizes the icon file holds: the hicolor sizes, of which Windows takes
# the nearest.
set(KAVOR_ICO_SIZES 16 32 48 64 128 256)
