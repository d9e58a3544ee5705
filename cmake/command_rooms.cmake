# The command's rooms: one folder and one static library each, stacked by
# job. A room may use only the rooms it names (and the host side and the
# filter's headers below them all); configuring fails where one of its files
# includes a header of a room it does not name, so no room reaches up.
set(VARNELLO_ROOMS host frameserver filter plugin c_plugin generated common media output timeline analysis export plot app)

# The target of a room, as other rooms link it.
function(varnello_room_target room out)
  if(room STREQUAL "host")
    set(${out} varnello_host PARENT_SCOPE)
  elseif(room STREQUAL "frameserver")
    set(${out} frameserver PARENT_SCOPE)
  elseif(room STREQUAL "filter")
    set(${out} varnello_filter PARENT_SCOPE)
  elseif(room STREQUAL "generated")
    set(${out} generated_sources PARENT_SCOPE)
  else()
    set(${out} varnello_${room} PARENT_SCOPE)
  endif()
endfunction()

# varnello_room(NAME USES room... SOURCES file... [LIBRARIES target...])
# makes the library varnello_NAME of the folder NAME's SOURCES, linked to
# the rooms it USES and to LIBRARIES, and checks the includes of every file
# of the folder.
function(varnello_room name)
  cmake_parse_arguments(ROOM "" "" "USES;SOURCES;LIBRARIES" ${ARGN})
  add_library(varnello_${name} STATIC ${ROOM_SOURCES})
  target_include_directories(varnello_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(used ${ROOM_USES})
    varnello_room_target(${used} target)
    target_link_libraries(varnello_${name} PUBLIC ${target})
  endforeach()
  target_link_libraries(varnello_${name} PUBLIC ${ROOM_LIBRARIES})

  varnello_check_room_includes(${name} ${CMAKE_CURRENT_SOURCE_DIR} ${ROOM_USES})
endfunction()

# Fails where a file of the room `name` (in `folder`) includes a header of a
# room other than itself and those it uses. Headers of the host interface
# are included by their own names ("clip.h"): every room may.
function(varnello_check_room_includes name folder)
  set(allowed ${name} ${ARGN} host)
  file(GLOB files ${folder}/*.h ${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_0-9]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_0-9]+)/.*" "\\1" room "${line}")
      if(room IN_LIST VARNELLO_ROOMS AND NOT room IN_LIST allowed)
        get_filename_component(shown ${file} NAME)
        message(FATAL_ERROR "${name}/${shown}: includes ${room}/, which the ${name} room does not use "
                            "(it uses: ${ARGN})")
      endif()
    endforeach()
  endforeach()
endfunction()
