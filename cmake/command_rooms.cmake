# The rooms: one folder and one library each, stacked by job. A room may use
# only the rooms it names, and a compiled file of it may include the headers
# of an outside library only where the room links that library itself.
# Configuring fails otherwise, so no room reaches up and none leans on a
# library that another room happens to link.
set(VARNELLO_ROOMS
  host frameserver filter plugin c_plugin generated
  common libav probe sound index pictures containers output timeline copying analysis export speakers plot app)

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

# The outside libraries, each by the headers that come with it: a file that
# includes one of these headers belongs to a room that links the library.
set(VARNELLO_LIBRARY_HEADERS
  "libav=^(libavformat|libavcodec|libavutil|libswscale|libswresample)/"
  "ffms2=^ffms[.]h$"
  "cairo=^cairo"
  "cli11=^CLI/"
  "dl=^dlfcn[.]h$"
  "zlib=^zlib[.]h$")

# The outside library that an imported target or name stands for; "" for none.
function(varnello_outside_library target out)
  set(name "")
  if(target STREQUAL "PkgConfig::LIBAV")
    set(name libav)
  elseif(target STREQUAL "PkgConfig::FFMS2")
    set(name ffms2)
  elseif(target STREQUAL "PkgConfig::CAIRO")
    set(name cairo)
  elseif(target STREQUAL "CLI11::CLI11")
    set(name cli11)
  elseif(target STREQUAL "ZLIB::ZLIB")
    set(name zlib)
  elseif(target STREQUAL "${CMAKE_DL_LIBS}" AND NOT target STREQUAL "")
    set(name dl)
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# varnello_room(NAME USES room... SOURCES file... [LIBRARIES target...])
# makes the library varnello_NAME of the folder NAME's SOURCES, linked to
# the rooms it USES and to LIBRARIES, and checks every file of the folder.
function(varnello_room name)
  cmake_parse_arguments(ROOM "" "" "USES;SOURCES;LIBRARIES" ${ARGN})
  add_library(varnello_${name} STATIC ${ROOM_SOURCES})
  target_include_directories(varnello_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(used ${ROOM_USES})
    varnello_room_target(${used} target)
    target_link_libraries(varnello_${name} PUBLIC ${target})
  endforeach()
  target_link_libraries(varnello_${name} PUBLIC ${ROOM_LIBRARIES})
  varnello_check_room(${name} FOLDER ${CMAKE_CURRENT_SOURCE_DIR} USES ${ROOM_USES} LIBRARIES ${ROOM_LIBRARIES})
endfunction()

# varnello_check_room(NAME [FOLDER folder] USES room... [LIBRARIES target...]
# [EXCEPT file...]) fails where a file of the room NAME (in FOLDER, by default
# the folder NAME) includes a header of a room other than itself and those it
# USES, or where one of its .cpp files includes the headers of an outside
# library that LIBRARIES does not name. Headers of the host interface are
# included by their own names ("clip.h"): every room may. EXCEPT leaves
# files out: those compiled into another target, checked with it.
function(varnello_check_room name)
  cmake_parse_arguments(ROOM "" "FOLDER" "USES;LIBRARIES;EXCEPT" ${ARGN})
  if(NOT ROOM_FOLDER)
    set(ROOM_FOLDER ${CMAKE_SOURCE_DIR}/${name})
  endif()
  set(allowed ${name} ${ROOM_USES} host)
  set(linked "")
  foreach(library ${ROOM_LIBRARIES})
    varnello_outside_library("${library}" outside)
    list(APPEND linked ${outside})
  endforeach()
  file(GLOB files ${ROOM_FOLDER}/*.h ${ROOM_FOLDER}/*.cpp)
  foreach(file ${files})
    get_filename_component(shown ${file} NAME)
    if(shown IN_LIST ROOM_EXCEPT)
      continue()
    endif()
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_0-9]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_0-9]+)/.*" "\\1" room "${line}")
      if(room IN_LIST VARNELLO_ROOMS AND NOT room IN_LIST allowed)
        message(FATAL_ERROR "${name}/${shown}: includes ${room}/, which the ${name} room does not use "
                            "(it uses: ${ROOM_USES})")
      endif()
    endforeach()
    if(NOT shown MATCHES "[.]cpp$")
      continue()
    endif()
    file(STRINGS ${file} system_includes REGEX "^#include <")
    foreach(line ${system_includes})
      string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" header "${line}")
      foreach(entry ${VARNELLO_LIBRARY_HEADERS})
        string(REGEX REPLACE "=.*" "" library "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" pattern "${entry}")
        if(header MATCHES "${pattern}" AND NOT library IN_LIST linked)
          message(FATAL_ERROR "${name}/${shown}: includes <${header}>, of ${library}, which the ${name} room "
                              "does not link (it links: ${ROOM_LIBRARIES})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
