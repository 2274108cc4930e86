# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE):
# WiX makes its Start menu entry from CPACK_PACKAGE_EXECUTABLES, while NSIS
# makes its own (packaging/Windows.cmake).
if(CPACK_GENERATOR STREQUAL "WIX")
  set(CPACK_PACKAGE_EXECUTABLES kavor-config "Kavor Config")
endif()
