# The line, free of Qt, in two libraries that the whole program and the
# Wine suite (tests/wine, built with MinGW-w64 and no Qt) both build from
# this one list:
#
#   kavor_platform  platform/: what differs between the systems (the
#                   network line's sockets and name lookup, the port's lock,
#                   writing a buffer whole, replacing a file, the console,
#                   Windows's wide texts), and the escape of outside texts
#                   that the line prints.
#   kavor_line      the serial seam and the serial layer over it, line
#                   failures, port names, the network line with its Telnet
#                   decoder, the router between the network line and the
#                   system's, and the Win32 line. The Linux line
#                   (bus/PosixSerial.*) lists and describes its ports with
#                   Qt Serial Port and is in kavor_core.
#
# A new file in bus/ goes into kavor_core unless it is named here.
include_guard(GLOBAL)

get_filename_component(KAVOR_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# kavor_system_sources(VAR): keeps in the list VAR the files of the system
# being built for. What differs between the systems lives in files named
# for theirs: *Posix* for Linux, *Win32* for Windows.
function(kavor_system_sources var)
  set(files ${${var}})
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "/[A-Za-z0-9]*Posix[A-Za-z0-9]*\\.(cpp|h)$")
  else()
    list(FILTER files EXCLUDE REGEX "/[A-Za-z0-9]*Win32[A-Za-z0-9]*\\.(cpp|h)$")
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

file(GLOB KAVOR_PLATFORM_SOURCES CONFIGURE_DEPENDS
  "${KAVOR_SOURCE_ROOT}/platform/*.cpp" "${KAVOR_SOURCE_ROOT}/platform/*.h")
kavor_system_sources(KAVOR_PLATFORM_SOURCES)
add_library(kavor_platform STATIC ${KAVOR_PLATFORM_SOURCES})
target_include_directories(kavor_platform PUBLIC "${KAVOR_SOURCE_ROOT}")
if(WIN32)
  target_link_libraries(kavor_platform PUBLIC ws2_32)
endif()

# Every file of the line, of both systems: kavor_core leaves them all out.
set(KAVOR_LINE_SOURCES
  bus/LineFailure.cpp bus/LineFailure.h
  bus/PortNames.cpp bus/PortNames.h
  bus/PortRouter.cpp bus/PortRouter.h
  bus/Rfc2217Serial.cpp bus/Rfc2217Serial.h
  bus/SerialBackend.cpp bus/SerialBackend.h
  bus/TBlockSerial.cpp bus/TBlockSerial.h
  bus/TelnetDecoder.cpp bus/TelnetDecoder.h
  bus/Win32Serial.cpp bus/Win32Serial.h)
list(TRANSFORM KAVOR_LINE_SOURCES PREPEND "${KAVOR_SOURCE_ROOT}/")
set(line_sources ${KAVOR_LINE_SOURCES})
kavor_system_sources(line_sources)
add_library(kavor_line STATIC ${line_sources})
target_link_libraries(kavor_line PUBLIC kavor_platform)
