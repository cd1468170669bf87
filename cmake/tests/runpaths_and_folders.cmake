# SPDX-License-Identifier: MIT
# Every ELF file of the build tree, and of an install of it into a scratch
# folder (DESTDIR) made with umask 000: no RUNPATH or RPATH entry may be empty
# or relative (the loader reads both against the current folder); entries are
# absolute or start with $ORIGIN.  Every folder the install creates is
# writable by its owner only.
#   -DBUILD_DIR -DWORK_DIR -DREADELF -DINSTALL_PREFIX -DLIBDIR -DWITH_TOOL=ON|OFF

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

set(faults "")
# check_elf_files(folder [skip]): every ELF file under folder, but not under
# skip (objects and archives have no dynamic section and are left out); sets
# `count` in the caller.
function(check_elf_files folder)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${folder}/*")
  set(checked 0)
  foreach(file IN LISTS files)
    if(file MATCHES "\\.(o|a)$" OR IS_SYMLINK "${file}")
      continue()
    endif()
    if(ARGC GREATER 1)
      string(FIND "${file}" "${ARGV1}/" at)
      if(at EQUAL 0)
        continue()
      endif()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    run("${READELF}" -d "${file}")
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" lines "${out}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^.*\\[(.*)\\]$" "\\1" value "${line}")
      if(value STREQUAL "" OR value MATCHES "^:|:$|::")
        list(APPEND faults "${file}: an empty entry in [${value}]")
      endif()
      string(REGEX MATCHALL "[^:]+" entries "${value}")
      foreach(entry IN LISTS entries)
        if(NOT entry MATCHES "^(/|\\$ORIGIN(/|$)|\\$\\{ORIGIN\\}(/|$))")
          list(APPEND faults "${file}: a relative entry '${entry}' in [${value}]")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
  set(count ${checked} PARENT_SCOPE)
endfunction()

check_elf_files("${BUILD_DIR}" "${WORK_DIR}")
set(built ${count})

set(stage "${WORK_DIR}/stage")
set(ENV{DESTDIR} "${stage}")
run(sh -c "umask 000 && exec \"$0\" --install \"$1\"" "${CMAKE_COMMAND}" "${BUILD_DIR}")
unset(ENV{DESTDIR})
check_elf_files("${stage}")
set(installed ${count})
if(built LESS 2 OR installed LESS 2)
  list(APPEND faults "${built} ELF files built, ${installed} installed: not even both libraries")
endif()

# Folders: none writable by group or others (find prints them).
run(find "${stage}" -type d -perm /022)
if(NOT out STREQUAL "")
  list(APPEND faults "folders writable by others after an install with umask 000:\n${out}")
endif()
# In particular the one the program loads its drawing module from.
set(module "${stage}${INSTALL_PREFIX}/${LIBDIR}/tarnel/tarnel-drawing.so")
if(WITH_TOOL AND NOT EXISTS "${module}")
  list(APPEND faults "the drawing module is not at ${module}")
endif()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${built} ELF files built and ${installed} installed: every RUNPATH entry "
        "absolute or from $ORIGIN; the install's folders are rwxr-xr-x at most")
