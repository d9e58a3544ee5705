cmake_minimum_required(VERSION 3.18)
# The rooms' check on a made-up room: cmake -DCASE=allowed|above|unlinked -P.
# "allowed" includes a room it uses, a host header and libav's header with
# libav linked; "above" also a room it does not use, "unlinked" libav's
# header without linking libav: the check must refuse both by name.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/command_rooms.cmake)
set(folder ${CMAKE_CURRENT_BINARY_DIR}/rooms_check_${CASE}/sound)
file(REMOVE_RECURSE ${folder})
file(WRITE ${folder}/reader.cpp "#include \"sound/reader.h\"\n\nextern \"C\" {\n#include <libavformat/avformat.h>\n}\n\n#include \"common/warnings.h\"\n#include \"clip.h\"\n")
if(CASE STREQUAL "above")
  file(APPEND ${folder}/reader.cpp "#include \"app/session.h\"\n")
endif()
set(libraries PkgConfig::LIBAV)
if(CASE STREQUAL "unlinked")
  set(libraries PkgConfig::CAIRO)
endif()
varnello_check_room(sound FOLDER ${folder} USES common frameserver LIBRARIES ${libraries})
message(STATUS "sound's includes are within its rooms and libraries")
