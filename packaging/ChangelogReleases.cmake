# The releases of the Debian changelog (packaging/changelog) as AppStream's
# <releases>, so that the package's changelog and the metainfo's releases
# are one list, written once:
#
#   kavor_metainfo_releases(CHANGELOG OUT_VAR)
#
# sets OUT_VAR to the <releases> element: for each entry, newest first, the
# upstream version (without the Debian revision), the date of its trailer
# line and its items.
function(kavor_metainfo_releases changelog outVar)
  file(READ "${changelog}" text)
  # Split into lines, a semicolon (which CMake's lists split on) kept aside.
  string(REPLACE ";" "@semicolon@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(xml "  <releases>\n")
  set(version "")
  set(items "")
  set(item "")
  foreach(line IN LISTS lines)
    string(REPLACE "@semicolon@" ";" line "${line}")
    # XML's own characters.
    string(REPLACE "&" "&amp;" line "${line}")
    string(REPLACE "<" "&lt;" line "${line}")
    string(REPLACE ">" "&gt;" line "${line}")
    if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)-[^)-]+\\) ")
      set(version "${CMAKE_MATCH_1}")
      set(items "")
      set(item "")
    elseif(line MATCHES "^  \\* (.*)$")
      if(NOT item STREQUAL "")
        string(APPEND items "          <li>${item}</li>\n")
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${CMAKE_MATCH_2}" month)
      if(version STREQUAL "" OR month LESS 0)
        message(FATAL_ERROR "${changelog}: cannot read the entry ending in: ${line}")
      endif()
      math(EXPR month "${month} + 1")
      if(month LESS 10)
        set(month "0${month}")
      endif()
      if(day LESS 10)
        set(day "0${day}")
      endif()
      if(NOT item STREQUAL "")
        string(APPEND items "          <li>${item}</li>\n")
      endif()
      string(APPEND xml "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
                        "      <description>\n        <ul>\n${items}        </ul>\n      </description>\n"
                        "    </release>\n")
      set(version "")
      set(item "")
    endif()
  endforeach()
  string(APPEND xml "  </releases>")
  set(${outVar} "${xml}" PARENT_SCOPE)
endfunction()
