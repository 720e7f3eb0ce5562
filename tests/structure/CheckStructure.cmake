# The application's layering, checked by CTest (test app_structure) or by hand:
#   cmake -DSOURCE_DIR=. -DLINKS_FILE=build/structure/library-links.txt -P tests/structure/CheckStructure.cmake
#
# The folders of app/ stand on floors, lowest first. A file may include its own folder and the
# folders of lower floors, never a folder of its own floor or one above it:
#   0  platform, scene, dng          the task runtime, scene analysis, the DNG writer
#   1  workspace, help/core          the model and the Help content
#   2  viewkit                       what every view shares: looks, small controls, the image bridge
#   3  help, canvas                  the Help window, the preview canvas
#   4  inspector, masking, queue     the columns beside the canvas
#   5  shell                         the windows, composing all of the above; included by no view
# A folder not named here fails the check until it is given its floor.
#
# LINKS_FILE (written when the project is configured) lists each library of the program with the
# libraries it links directly, one "library linked" pair a line; no two of them may link each
# other, directly or through others.
cmake_minimum_required(VERSION 3.25)

set(floors
  "platform,scene,dng"
  "workspace,help/core"
  "viewkit"
  "help,canvas"
  "inspector,masking,queue"
  "shell")

function(floor_of folder out)
  set(level 0)
  foreach(names IN LISTS floors)
    string(REPLACE "," ";" names "${names}")
    list(FIND names "${folder}" found)
    if(NOT found EQUAL -1)
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# app/help/core/X.h → help/core; app/workspace/masks/X.h → workspace; app/shell/X.h → shell.
function(folder_of path out)
  if(path MATCHES "^app/help/core/")
    set(${out} "help/core" PARENT_SCOPE)
  elseif(path MATCHES "^app/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "Give the source tree: -DSOURCE_DIR=<path>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(faults "")

# Floors of the includes.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp")
foreach(source IN LISTS sources)
  folder_of("${source}" from)
  floor_of("${from}" from_floor)
  if(from_floor EQUAL -1)
    list(APPEND faults "${source}: the folder app/${from} has no floor")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"app/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
    folder_of("${included}" to)
    if(to STREQUAL from)
      continue()
    endif()
    floor_of("${to}" to_floor)
    if(to_floor EQUAL -1 OR NOT to_floor LESS from_floor)
      list(APPEND faults "${source} includes ${included}: app/${from} (floor ${from_floor}) may include only lower floors, app/${to} is on floor ${to_floor}")
    endif()
  endforeach()
endforeach()

# No circle among the libraries.
if(LINKS_FILE)
  if(NOT EXISTS "${LINKS_FILE}")
    message(FATAL_ERROR "No list of library links at ${LINKS_FILE}: configure the project first")
  endif()
  file(STRINGS "${LINKS_FILE}" pairs)
  set(libraries "")
  foreach(pair IN LISTS pairs)
    string(REPLACE " " ";" pair "${pair}")
    list(GET pair 0 library)
    list(GET pair 1 linked)
    list(APPEND libraries ${library})
    list(APPEND "links_${library}" ${linked})
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  # A library reaches itself through its links: a circle.
  foreach(start IN LISTS libraries)
    set(reached "")
    set(pending ${links_${start}})
    while(pending)
      list(POP_FRONT pending next)
      if(next IN_LIST reached)
        continue()
      endif()
      list(APPEND reached ${next})
      list(APPEND pending ${links_${next}})
    endwhile()
    if(start IN_LIST reached)
      string(REPLACE ";" ", " direct "${links_${start}}")
      list(APPEND faults "the library ${start} comes back to itself through its links (${direct}): libraries that link each other")
    endif()
  endforeach()
endif()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR "${count} faults in the application's layering:\n  ${listed}")
endif()
list(LENGTH sources count)
message(STATUS "Layering holds: ${count} files of app/, each including only its own folder and lower floors")
