# SPDX-License-Identifier: MIT
# Debian packages from the install rules: `cpack -G DEB` in a build folder
# gives libtarnel1 (both shared libraries), libtarnel-dev (headers, links,
# CMake package, pkg-config files) and tarnel-tools (the command-line tool
# and its man page, when it is built) and python3-tarnel (the Python package,
# when it is built).
set(CPACK_PACKAGE_NAME "tarnel")
set(CPACK_PACKAGE_VENDOR "libtarnel developers")
set(CPACK_PACKAGE_CONTACT "libtarnel developers <maintainers@users.noreply.c-seed-48e32285.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libtarnel1")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Image algorithms for an optical fingerprint sensor, with the libortova rectification component")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libtarnel-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarnel1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Headers, CMake package and pkg-config files of libtarnel")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME "tarnel-tools")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS
    "libtarnel1 (= ${PROJECT_VERSION}), libcairo2, libpng16-16, libfontconfig1, fonts-dejavu-core, libc6, libstdc++6")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "The tarnel command: analyse sensor frames with libtarnel")
if(TARNEL_BUILD_PYTHON)
  math(EXPR tarnel_python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(tarnel_python_depends
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${tarnel_python_next_minor})")
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME "python3-tarnel")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION "python")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "libtarnel1 (= ${PROJECT_VERSION}), ${tarnel_python_depends}, python3-numpy, libcairo2, libpng16-16, libfontconfig1, libc6, libstdc++6")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-distributed")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "The tarnel Python package: libtarnel on numpy arrays")

get_cmake_property(TARNEL_COMPONENTS COMPONENTS)
set(CPACK_COMPONENTS_ALL ${TARNEL_COMPONENTS})
list(REMOVE_ITEM CPACK_COMPONENTS_ALL "Unspecified")
include(CPack)
