cmake_minimum_required(VERSION 3.18)
# The rooms' include check on a made-up room: cmake -DCASE=allowed|above -P.
# "allowed" includes a room it uses and a host header; "above" also one it
# does not use, which the check must refuse by name.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/command_rooms.cmake)
set(folder ${CMAKE_CURRENT_BINARY_DIR}/rooms_check_${CASE}/media)
file(REMOVE_RECURSE ${folder})
file(WRITE ${folder}/reader.cpp "#include \"media/reader.h\"\n#include \"common/warnings.h\"\n#include \"clip.h\"\n")
if(CASE STREQUAL "above")
  file(APPEND ${folder}/reader.cpp "#include \"app/session.h\"\n")
endif()
varnello_check_room_includes(media ${folder} common frameserver)
message(STATUS "media's includes are within its rooms")
