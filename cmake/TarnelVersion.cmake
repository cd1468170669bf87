# SPDX-License-Identifier: MIT
# The public headers hold the version numbers; the project, the file names and
# SONAMEs of the shared libraries, the pkg-config files and the packages take
# them from there.  Included before project(), which needs the version.

# tarnel_header_version(HEADER PREFIX OUT): sets OUT to "major.minor.patch"
# from HEADER's PREFIX_VERSION_MAJOR, _MINOR and _PATCH, and OUT_MAJOR to the
# major number.  A PREFIX_VERSION_STRING, where the header has one, must agree.
function(tarnel_header_version header prefix out)
  file(STRINGS "${header}" lines REGEX "^#define ${prefix}_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
  foreach(part MAJOR MINOR PATCH)
    set(value "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define ${prefix}_VERSION_${part} ([0-9]+)$")
        set(value "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(value STREQUAL "")
      message(FATAL_ERROR "${header} defines no ${prefix}_VERSION_${part}")
    endif()
    set(${part} "${value}")
  endforeach()
  set(version "${MAJOR}.${MINOR}.${PATCH}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define ${prefix}_VERSION_STRING \"([^\"]*)\"$" AND
       NOT CMAKE_MATCH_1 STREQUAL version)
      message(FATAL_ERROR "${header}: ${prefix}_VERSION_STRING \"${CMAKE_MATCH_1}\" is not ${version}")
    endif()
  endforeach()
  set(${out} "${version}" PARENT_SCOPE)
  set(${out}_MAJOR "${MAJOR}" PARENT_SCOPE)
endfunction()

get_filename_component(tarnel_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
tarnel_header_version("${tarnel_source_dir}/include/tarnel.h" TARNEL TARNEL_HEADER_VERSION)
tarnel_header_version("${tarnel_source_dir}/ortova/include/ortova.h" ORTOVA ORTOVA_VERSION)
