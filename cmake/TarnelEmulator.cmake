# SPDX-License-Identifier: MIT
# Tests under an emulator.  When CMAKE_CROSSCOMPILING_EMULATOR is set (by a
# toolchain file in cmake/toolchains, or by hand: "qemu-x86_64-static;-cpu;
# Haswell" runs this machine's build on another processor model), every
# program a test starts runs under it, not only those CTest starts:
#   TARNEL_TEST_EMULATOR   the emulator's command, its program found on PATH;
#                          empty without one
#   tarnel_emulator_definition(target)
#                          gives target the C++ definition
#                          TARNEL_TEST_EMULATOR: the command as a list of
#                          string literals (tests/tool/tool_runner.cpp)
#   tarnel_emulated_program(name file)
#                          writes <build>/emulated/<name>, a script running
#                          file (generator expressions allowed) under the
#                          emulator, and sets TARNEL_EMULATED_<name> to its
#                          path; without an emulator, to file itself
#   TARNEL_EMULATOR_RUNNER <build>/emulated/run, a script running its
#                          arguments as a command under the emulator, for
#                          the tests' CMake scripts (RUNNER); empty without one
# and the Python interpreter (Python3_EXECUTABLE) is such a script around
# the target's interpreter (TARNEL_TARGET_PYTHON from the toolchain file,
# /usr/bin/python3 otherwise): it reports the target's headers and module
# suffix to the build, and the tests' own child interpreters
# (sys.executable) run emulated too.
set(TARNEL_TEST_EMULATOR "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(TARNEL_TEST_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
  list(GET TARNEL_TEST_EMULATOR 0 tarnel_emulator_program)
  find_program(TARNEL_EMULATOR_PATH "${tarnel_emulator_program}" REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  list(REMOVE_AT TARNEL_TEST_EMULATOR 0)
  list(PREPEND TARNEL_TEST_EMULATOR "${TARNEL_EMULATOR_PATH}")
endif()

# The command as shell words.
set(tarnel_emulator_words "")
foreach(word IN LISTS TARNEL_TEST_EMULATOR)
  string(APPEND tarnel_emulator_words "'${word}' ")
endforeach()

function(tarnel_emulator_definition target)
  if(NOT TARNEL_TEST_EMULATOR)
    return()
  endif()
  set(literals "")
  foreach(word IN LISTS TARNEL_TEST_EMULATOR)
    list(APPEND literals "\"${word}\"")
  endforeach()
  list(JOIN literals "," literals)
  target_compile_definitions(${target} PRIVATE "TARNEL_TEST_EMULATOR=${literals}")
endfunction()

function(tarnel_emulated_program name file)
  if(NOT TARNEL_TEST_EMULATOR)
    set(TARNEL_EMULATED_${name} "${file}" PARENT_SCOPE)
    return()
  endif()
  set(script "${CMAKE_BINARY_DIR}/emulated/${name}")
  file(GENERATE OUTPUT "${script}"
       CONTENT "#!/bin/sh\nexec ${tarnel_emulator_words}'${file}' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  set(TARNEL_EMULATED_${name} "${script}" PARENT_SCOPE)
endfunction()

set(TARNEL_EMULATOR_RUNNER "")
if(TARNEL_TEST_EMULATOR)
  set(TARNEL_EMULATOR_RUNNER "${CMAKE_BINARY_DIR}/emulated/run")
  file(WRITE "${TARNEL_EMULATOR_RUNNER}" "#!/bin/sh\nexec ${tarnel_emulator_words}\"$@\"\n")
  file(CHMOD "${TARNEL_EMULATOR_RUNNER}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

if(TARNEL_TEST_EMULATOR AND NOT DEFINED Python3_EXECUTABLE)
  set(tarnel_python "/usr/bin/python3")
  set(tarnel_python_home "")
  if(TARNEL_TARGET_PYTHON)
    set(tarnel_python "${TARNEL_TARGET_PYTHON}")
    set(tarnel_python_home "PYTHONHOME='${TARNEL_TARGET_PYTHON_HOME}' ")
  endif()
  if(EXISTS "${tarnel_python}")
    # qemu's -0 gives the interpreter this script as its argv[0], hence as
    # sys.executable.
    set(script "${CMAKE_BINARY_DIR}/emulated/python3")
    file(WRITE "${script}"
         "#!/bin/sh\n${tarnel_python_home}exec ${tarnel_emulator_words}-0 \"$0\" '${tarnel_python}' \"$@\"\n")
    file(CHMOD "${script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(Python3_EXECUTABLE "${script}" CACHE FILEPATH "The Python interpreter of the package")
  endif()
endif()
