# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads model).
#
#   prefix=$(scripts/windows-deps.sh | tail -n1)
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZUV_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release
#
# ZUV_WINDOWS_PREFIX is the folder scripts/windows-deps.sh prints: with the MinGW sysroot, the only
# place where libraries, headers and CMake packages are looked for, and pkg-config's only folder.
# Programs are linked fully static, so an .exe needs no DLL beyond those of Windows itself.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZUV_MINGW_TRIPLET x86_64-w64-mingw32)
set(ZUV_MINGW_SYSROOT /usr/${ZUV_MINGW_TRIPLET})

# The posix flavour: std::thread and std::mutex need it (the win32 flavour of GCC 12 has neither).
find_program(CMAKE_C_COMPILER ${ZUV_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${ZUV_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${ZUV_MINGW_TRIPLET}-windres)

# The toolchain file is read again inside try_compile projects: hand the prefix on.
set(ZUV_WINDOWS_PREFIX "${ZUV_WINDOWS_PREFIX}" CACHE PATH
    "Prefix of the Windows libraries built by scripts/windows-deps.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUV_WINDOWS_PREFIX)
if(NOT ZUV_WINDOWS_PREFIX AND DEFINED ENV{ZUV_WINDOWS_PREFIX})
  set(ZUV_WINDOWS_PREFIX "$ENV{ZUV_WINDOWS_PREFIX}" CACHE PATH "" FORCE)
endif()
# (scripts/windows-deps.sh builds its CMake libraries with this file into a prefix still filling up.)
if(NOT ZUV_WINDOWS_PREFIX OR NOT IS_DIRECTORY "${ZUV_WINDOWS_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "ZUV_WINDOWS_PREFIX='${ZUV_WINDOWS_PREFIX}' is not a prefix made by "
                      "scripts/windows-deps.sh: pass -DZUV_WINDOWS_PREFIX=$(scripts/windows-deps.sh | tail -n1)")
endif()

set(CMAKE_FIND_ROOT_PATH ${ZUV_WINDOWS_PREFIX} ${ZUV_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix's .pc files and nothing of the build machine. Its paths are already
# absolute, so no sysroot is prepended.
set(ENV{PKG_CONFIG_LIBDIR} "${ZUV_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
unset(ENV{PKG_CONFIG_PATH})

# -static rather than -static-libgcc -static-libstdc++ alone: with the posix threads model
# libstdc++ needs winpthread, and only -static links it in instead of libwinpthread-1.dll.
# Windows' own libraries (opengl32, glu32, user32, ...) stay import libraries either way.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# The sysroot holds zlib's import library next to libz.a, and FindZLIB prefers the former: the
# program would then need zlib1.dll (which Wine ships, so only Windows would notice).
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs run through Wine; it needs a DISPLAY for anything that opens a window.
find_program(ZUV_WINE wine)
if(ZUV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUV_WINE})
endif()
