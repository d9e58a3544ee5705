# The part the clang-msvc-* toolchains share; each sets VARNELLO_MSVC_ARCH
# (x86_64 or i686) and includes this.
#
# clang compiles for <arch>-pc-windows-msvc, which gives the Microsoft C++
# ABI (class layout, vtables, name mangling, exceptions), and lld-link links.
# Nothing of Microsoft's own runtime or SDK is used: the C++ library headers
# are libstdc++'s from MinGW-w64 (its win32 thread model: the posix one
# includes pthread.h), the C headers MinGW-w64's, and what gets linked is
# named by the project itself (windows/msvc_abi: import libraries of
# msvcrt.dll and ntdll.dll, and the few runtime pieces msvcrt.dll lacks).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VARNELLO_MSVC_ARCH})

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${VARNELLO_MSVC_ARCH}-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET ${VARNELLO_MSVC_ARCH}-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_MT llvm-mt)

# The compiler checks build a static library: an executable would need a C
# runtime start-up, which is not there.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# MinGW-w64's GCC, whose headers these are: the newest installed.
set(_mingw_triple ${VARNELLO_MSVC_ARCH}-w64-mingw32)
file(GLOB _mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${_mingw_triple}/*-win32)
list(SORT _mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET _mingw_gcc_dirs 0 _mingw_gcc_dir)
if(NOT IS_DIRECTORY "${_mingw_gcc_dir}/include/c++")
  message(FATAL_ERROR "No libstdc++ headers of MinGW-w64's win32 thread model for ${_mingw_triple} "
                      "(Debian packages g++-mingw-w64-x86-64-win32 and g++-mingw-w64-i686-win32)")
endif()
get_filename_component(_mingw_gcc_version "${_mingw_gcc_dir}" NAME)
string(REGEX REPLACE "^([0-9]+).*" "\\1" _mingw_gcc_major "${_mingw_gcc_version}")

# -fgnuc-version: the headers test for the GCC they come with.
# -fno-ms-compatibility: they are written for GCC's dialect, not for
#   Microsoft's; in this mode clang also defines __STRICT_ANSI__ under
#   -std=c++17 as GCC does, which libstdc++ expects. The ABI is the target's
#   either way.
# -D_X86_: GCC predefines it for 32-bit x86, and MinGW-w64's headers test it.
set(_varnello_msvc_flags
    "-fgnuc-version=${_mingw_gcc_major} -fno-ms-compatibility -fexceptions -fcxx-exceptions"
    "-isystem ${_mingw_gcc_dir}/include/c++ -isystem ${_mingw_gcc_dir}/include/c++/${_mingw_triple}"
    "-isystem /usr/${_mingw_triple}/include")
if(VARNELLO_MSVC_ARCH STREQUAL "i686")
  list(APPEND _varnello_msvc_flags "-D_X86_=1")
endif()
string(JOIN " " _varnello_msvc_flags ${_varnello_msvc_flags})
set(CMAKE_C_FLAGS_INIT "${_varnello_msvc_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_varnello_msvc_flags}")

# No library by default: neither Microsoft's import libraries that CMake
# names for every Windows program nor those objects ask for by name.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C program")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ program")
foreach(_kind EXE SHARED MODULE)
  set(CMAKE_${_kind}_LINKER_FLAGS_INIT "-Xlinker /nodefaultlib")
endforeach()

# Only the MinGW-w64 tree is searched for headers and libraries.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
