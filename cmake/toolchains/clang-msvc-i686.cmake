# 32-bit Windows with the Microsoft C++ ABI: clang and lld-link, msvcrt.dll.
set(VARNELLO_MSVC_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/clang-msvc.cmake)
