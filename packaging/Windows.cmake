# Kavor Config on Windows: the programs' icon and version resources,
# installing, and the setup program.
#
#   cmake --install BUILD --prefix P   kavor-config.exe and kavor-cli.exe in
#                                      P/bin, with every DLL they need
#   cd BUILD && cpack -G NSIS          Kavor Config-<version>-win64.exe (NSIS 3)
#   cd BUILD && cpack -G WIX           Kavor Config-<version>-win64.msi (WiX 3)
#
# scripts/windows.sh does all of it on Debian, with Qt built from Debian's
# source. The program keeps its files in the folder Files under its working
# directory, and the installation folder is not writable for users: the
# Start menu entry starts it in "Kavor Config" under the Documents folder
# (the users' shared Documents when installed for all users).

include(WindowsResources.cmake)

# The programs' icon, the window's icon drawn into one .ico file at build
# time. A cross build cannot run what it builds: it takes the icon renderer
# built for the build machine (scripts/windows.sh builds one); a build on
# Windows itself builds its own.
set(KAVOR_ICON_RENDERER "" CACHE FILEPATH
    "kavor-config-icons built for the build machine, which draws the icon of a cross build")
if(KAVOR_ICON_RENDERER)
  set(iconRenderer "${KAVOR_ICON_RENDERER}")
  set(iconRendererDepends "${KAVOR_ICON_RENDERER}")
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "A cross build for Windows draws its icon with KAVOR_ICON_RENDERER, the icon renderer "
                      "(kavor-config-icons) built for this machine; scripts/windows.sh builds it")
else()
  # Run where it is built, it finds Qt's DLLs through PATH.
  add_executable(kavor-config-icons RenderIcons.cpp)
  target_link_libraries(kavor-config-icons PRIVATE kavor_widgets)
  set(iconRenderer "$<TARGET_FILE:kavor-config-icons>")
  set(iconRendererDepends kavor-config-icons)
  set(iconRendererPath --modify "PATH=path_list_prepend:$<TARGET_FILE_DIR:Qt6::Core>")
endif()
set(KAVOR_ICO_FILE "${CMAKE_CURRENT_BINARY_DIR}/kavor-config.ico")
add_custom_command(OUTPUT "${KAVOR_ICO_FILE}"
  COMMAND ${CMAKE_COMMAND} -E env ${iconRendererPath} QT_QPA_PLATFORM=offscreen
          "${iconRenderer}" --ico "${KAVOR_ICO_FILE}" ${KAVOR_ICO_SIZES}
  DEPENDS ${iconRendererDepends}
  COMMENT "Drawing the programs' icon"
  VERBATIM)
add_custom_target(kavor-config-ico DEPENDS "${KAVOR_ICO_FILE}")

# Each program carries the icon, its name and its version.
foreach(program kavor-config kavor-cli)
  if(program STREQUAL "kavor-cli")
    set(description "Kavor Config - command line")
  else()
    set(description "Kavor Config")
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${program}.rc")
  kavor_windows_resource(${program} "${description}" "${KAVOR_ICO_FILE}" "${rc}")
  target_sources(${program} PRIVATE "${rc}")
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${program} PROPERTIES OBJECT_DEPENDS "${KAVOR_ICO_FILE}")
  add_dependencies(${program} kavor-config-ico)
endforeach()

install(TARGETS kavor-config kavor-cli RUNTIME DESTINATION bin)

if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
  # Qt 6.5 and later: windeployqt, run at install time for the window's
  # program (with Qt's translations, which the program also looks for in
  # the folder translations beside its own); the command-line program needs
  # a subset of the same libraries.
  # (Qt 6.4 has the command too, as a preview with other arguments.)
  qt_generate_deploy_app_script(TARGET kavor-config OUTPUT_SCRIPT kavorDeployScript NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT "${kavorDeployScript}")
else()
  # Earlier Qt (the 6.4 of Debian's source): the same by hand. Qt's own
  # libraries, the Windows platform plugin, and the native style; the
  # program draws its images itself and needs no image format plugin.
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets RUNTIME DESTINATION bin)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin LIBRARY DESTINATION bin/platforms)
  if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin LIBRARY DESTINATION bin/styles)
  endif()
  # Qt's own texts in Czech (the buttons of its dialogs): the program loads
  # translations/qtbase_cs.qm from its own folder. A .qm file is the same on
  # every system, and a Qt built from qtbase's source alone has none: it
  # comes from the translations of the Qt for Windows when they are there,
  # else from the machine's own Qt of the same version (Debian's
  # qt6-translations-l10n, which scripts/deps.sh installs).
  find_file(KAVOR_QT_CZECH_QM qtbase_cs.qm
    PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" "${QT_HOST_PATH}/share/qt6/translations"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KAVOR_QT_CZECH_QM)
    message(FATAL_ERROR "Qt's Czech translation qtbase_cs.qm not found (install qt6-translations-l10n)")
  endif()
  install(FILES "${KAVOR_QT_CZECH_QM}" DESTINATION bin/translations)
endif()

# The MinGW runtime that the programs and Qt's libraries link: GCC's and the
# threads library, as the compiler finds them.
if(MINGW)
  set(mingwRuntime)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                    OUTPUT_VARIABLE dllPath OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dllPath}" OR NOT EXISTS "${dllPath}")
      message(FATAL_ERROR "The MinGW runtime ${dll} is not where the compiler says: '${dllPath}'")
    endif()
    list(APPEND mingwRuntime "${dllPath}")
  endforeach()
  install(FILES ${mingwRuntime} DESTINATION bin)
  # CPack strips the programs only: every DLL is stripped too, as it is
  # installed (unstripped, GCC's libstdc++ alone is 24 MB).
  install(CODE "
    file(GLOB_RECURSE kavorDlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/*.dll\")
    foreach(dll IN LISTS kavorDlls)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"Could not strip \${dll}\")
      endif()
    endforeach()")
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Kavor Config")
set(CPACK_PACKAGE_VENDOR "Kavor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Konfigurace jednotek přístupového systému Kavor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kavor Config")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)

# NSIS: a 64-bit setup program (the default 32-bit one does not start where
# Windows has no 32-bit layer, as on a 64-bit-only Wine) installing into the
# 64-bit Program Files. The shortcut is made here rather than from
# CPACK_PACKAGE_EXECUTABLES, so that it gets a working directory where the
# program may write; the uninstaller removes what was installed and the
# shortcut, and leaves that folder with the user's Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Kavor Config")
set(CPACK_NSIS_PACKAGE_NAME "Kavor Config")
# The setup program, its uninstaller and the entry in the installed
# programs' list show the program's icon; the shortcut takes it from
# kavor-config.exe, whose first icon it is.
set(CPACK_NSIS_MUI_ICON "${KAVOR_ICO_FILE}")
set(CPACK_NSIS_MUI_UNIICON "${KAVOR_ICO_FILE}")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\kavor-config.exe")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
  "CreateDirectory '$DOCUMENTS\\\\Kavor Config'
  SetOutPath '$DOCUMENTS\\\\Kavor Config'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Kavor Config.lnk' '$INSTDIR\\\\bin\\\\kavor-config.exe' '' '$INSTDIR\\\\bin\\\\kavor-config.exe' 0
  SetOutPath '$INSTDIR'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA
  "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Kavor Config.lnk'")

# WiX: a fixed upgrade code, so that a newer package replaces an older one.
# Its Start menu entry starts the program in the installation folder; give
# it a working directory by hand (see docs/installing.md).
set(CPACK_WIX_UPGRADE_GUID "6B0E4C2A-3F5D-4E8B-9A71-2C4D8E5F1A93")
set(CPACK_WIX_PROGRAM_MENU_FOLDER "Kavor Config")
set(CPACK_WIX_PRODUCT_ICON "${KAVOR_ICO_FILE}")
# The entry itself is set when cpack runs for WiX only.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/CPackWindowsGenerator.cmake")

include(CPack)
