# The part the mingw-* toolchains share; each sets VARNELLO_MINGW_ARCH
# (x86_64 or i686) and includes this. MinGW-w64's posix-thread compilers
# (Debian: mingw-w64, g++-mingw-w64-*-posix), as the Windows hosts that the
# tests run the module in were built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VARNELLO_MINGW_ARCH})
set(CMAKE_C_COMPILER ${VARNELLO_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNELLO_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${VARNELLO_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VARNELLO_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
