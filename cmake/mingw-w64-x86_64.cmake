# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DPELMORA_WINDOWS_DEPS=<prefix built by scripts/windows-deps> ...
#
# The "-posix" compilers use the posix thread model, without which GCC 12's
# std::thread and std::mutex do not exist. Programs are linked with -static,
# so that libstdc++, libgcc and winpthread are inside the .exe and it needs
# nothing but system DLLs (and the Tcl/Tk DLLs, which are shared).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PELMORA_MINGW_TRIPLE}-windres)

# Try-compile projects read this file again; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELMORA_WINDOWS_DEPS)
if(NOT PELMORA_WINDOWS_DEPS AND DEFINED ENV{PELMORA_WINDOWS_DEPS})
  set(PELMORA_WINDOWS_DEPS "$ENV{PELMORA_WINDOWS_DEPS}")
endif()

# Headers, libraries and package files come only from the mingw sysroot and
# the prefix of cross-built libraries, never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${PELMORA_MINGW_TRIPLE} ${PELMORA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "${PELMORA_WINDOWS_DEPS}/lib/pkgconfig:/usr/${PELMORA_MINGW_TRIPLE}/lib/pkgconfig")

# zlib from libz-mingw-w64-dev: the static archive rather than the import
# library of a zlib1.dll that would have to be shipped.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run through Wine when CTest or gtest_discover_tests start them.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
