# Windows x64 with the Microsoft C++ ABI: clang and lld-link, msvcrt.dll.
set(VARNELLO_MSVC_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-msvc.cmake)
