# SPDX-License-Identifier: MIT
# Installed layout: the library with its SONAME links, the public header, a
# CMake package (find_package(tarnel) -> tarnel::tarnel) and tarnel.pc.
include(CMakePackageConfigHelpers)

set(TARNEL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tarnel")

install(TARGETS tarnel ortova EXPORT tarnelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT tarnelTargets NAMESPACE tarnel:: DESTINATION ${TARNEL_CMAKE_DIR}
  COMPONENT development)

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/tarnelConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/tarnelConfig.cmake" INSTALL_DESTINATION ${TARNEL_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/tarnelConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/tarnelConfig.cmake"
              "${PROJECT_BINARY_DIR}/tarnelConfigVersion.cmake"
        DESTINATION ${TARNEL_CMAKE_DIR} COMPONENT development)

# pkg-config wants paths relative to its prefix variable where possible.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TARNEL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(TARNEL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TARNEL_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(TARNEL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# By default the prefix is found from the .pc file's own place, so the
# installed tree can be moved or installed with --prefix; distribution
# packages turn that off for a plain prefix (prefix=/usr).
option(TARNEL_RELOCATABLE_PKGCONFIG "pkg-config files find their prefix from their own place" ON)
set(TARNEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(TARNEL_RELOCATABLE_PKGCONFIG AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  string(REGEX REPLACE "[^/]+" ".." up "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  set(TARNEL_PC_PREFIX "\${pcfiledir}/${up}")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/tarnel.pc.in" "${PROJECT_BINARY_DIR}/tarnel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tarnel.pc"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
