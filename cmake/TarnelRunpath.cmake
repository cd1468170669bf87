# SPDX-License-Identifier: MIT
# Runtime search paths (RUNPATH) of the build tree and of the installed files.
#
# CMake's own way keeps room for the installed value by ending the build
# tree's RUNPATH with ':' padding, an empty entry, which the loader reads as
# the current folder: a program started anywhere would load libraries planted
# there.  The installed files kept the space of the build folder's absolute
# paths, so their bytes depended on where they were built.
#
# So every installed target that names an INSTALL_RPATH (its value once
# installed) is handled here instead:
#   - in the build tree it holds the project's library folders relative to
#     its own file ($ORIGIN/...), the same bytes in any build folder, the
#     last entry padded with '/' (which the loader drops) to leave room for
#     the installed value;
#   - the install rewrites that to the INSTALL_RPATH, or removes it when
#     CMAKE_SKIP_INSTALL_RPATH is set (distribution packages).
# Libraries from outside the project are taken from the system's folders,
# which need no entry.  Targets that are never installed keep CMake's build
# RUNPATH, relative to their own file too (CMAKE_BUILD_RPATH_USE_ORIGIN).
#
# Included before the project's folders; the rewriting is set up at the end
# of the top level, when every target exists.

if(NOT DEFINED CMAKE_BUILD_RPATH_USE_ORIGIN)
  set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
endif()
# The build tree's value travels in INSTALL_RPATH, so CMake must not drop it;
# the install step honours the caller's CMAKE_SKIP_INSTALL_RPATH itself.
set(TARNEL_SKIP_INSTALL_RPATH "${CMAKE_SKIP_INSTALL_RPATH}")
set(CMAKE_SKIP_INSTALL_RPATH OFF)

# The project's own shared libraries, which installed targets find through
# their RUNPATH.
set(TARNEL_RUNPATH_LIBRARIES tarnel ortova)

function(tarnel_collect_targets folder out)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    tarnel_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tarnel_set_up_runpaths)
  if(CMAKE_SKIP_RPATH)
    return()
  endif()
  tarnel_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(installed ${target} INSTALL_RPATH)
    if(NOT installed)
      continue()
    endif()
    string(JOIN ":" installed ${installed})
    set(build "")
    foreach(library IN LISTS TARNEL_RUNPATH_LIBRARIES)
      if(TARGET ${library} AND NOT library STREQUAL target)
        list(APPEND build "$ORIGIN/$<PATH:RELATIVE_PATH,$<TARGET_FILE_DIR:${library}>,$<TARGET_FILE_DIR:${target}>>")
      endif()
    endforeach()
    string(LENGTH "${installed}" room)
    string(REPEAT "/" ${room} padding)
    list(POP_BACK build last)
    list(APPEND build "${last}${padding}")
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build}")

    string(REPLACE "$" "\\$" installed "${installed}")
    if(TARNEL_SKIP_INSTALL_RPATH)
      set(rewrite "file(RPATH_REMOVE FILE \"\${file}\")")
    else()
      set(rewrite "file(RPATH_SET FILE \"\${file}\" NEW_RPATH \"${installed}\")")
    endif()
    # Whichever component installed it: every file of that name this install
    # wrote (the list names them without DESTDIR).
    install(CODE "
      foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        set(file \"\$ENV{DESTDIR}\${file}\")
        get_filename_component(name \"\${file}\" NAME)
        if(name STREQUAL \"$<TARGET_FILE_NAME:${target}>\" AND NOT IS_SYMLINK \"\${file}\")
          ${rewrite}
        endif()
      endforeach()" ALL_COMPONENTS)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL tarnel_set_up_runpaths)
