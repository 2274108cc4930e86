# Installing Kavor Config on Windows, and its setup program. Not yet built
# on Windows: see docs/installing.md, section Windows.
#
#   cmake --install BUILD --prefix P   kavor-config.exe and kavor-cli.exe in
#                                      P/bin, with the Qt libraries and
#                                      plugins that windeployqt gathers
#   cd BUILD && cpack -G NSIS          Kavor Config-<version>-win64.exe (NSIS 3)
#   cd BUILD && cpack -G WIX           Kavor Config-<version>-win64.msi (WiX 3)
#
# The program keeps its files in the folder Files under its working
# directory, and the installation folder is not writable for users: the
# Start menu entry starts it in "Kavor Config" under the Documents folder
# (the users' shared Documents when installed for all users).

install(TARGETS kavor-config kavor-cli RUNTIME DESTINATION bin)

# windeployqt, run at install time for the window's program; the command
# line program needs a subset of the same libraries (Qt Core, Qt Serial Port).
qt_generate_deploy_app_script(TARGET kavor-config OUTPUT_SCRIPT kavorDeployScript NO_UNSUPPORTED_PLATFORM_ERROR)
install(SCRIPT "${kavorDeployScript}")

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Kavor Config")
set(CPACK_PACKAGE_VENDOR "Kavor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Konfigurace jednotek přístupového systému Kavor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kavor Config")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)

# NSIS: the shortcut is made here rather than from CPACK_PACKAGE_EXECUTABLES,
# so that it gets a working directory where the program may write.
set(CPACK_NSIS_DISPLAY_NAME "Kavor Config")
set(CPACK_NSIS_PACKAGE_NAME "Kavor Config")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\kavor-config.exe")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
  "CreateDirectory '$DOCUMENTS\\\\Kavor Config'
  SetOutPath '$DOCUMENTS\\\\Kavor Config'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Kavor Config.lnk' '$INSTDIR\\\\bin\\\\kavor-config.exe'
  SetOutPath '$INSTDIR'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA
  "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Kavor Config.lnk'")

# WiX: a fixed upgrade code, so that a newer package replaces an older one.
# Its Start menu entry starts the program in the installation folder; give
# it a working directory by hand (see docs/installing.md) until the program
# keeps its files elsewhere on Windows.
set(CPACK_WIX_UPGRADE_GUID "6B0E4C2A-3F5D-4E8B-9A71-2C4D8E5F1A93")
set(CPACK_WIX_PROGRAM_MENU_FOLDER "Kavor Config")
# The entry itself is set when cpack runs for WiX only.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/CPackWindowsGenerator.cmake")

include(CPack)
