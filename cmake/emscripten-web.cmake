# Builds the show for the browser (WebAssembly, WebGL 2) with Debian 12's Emscripten: Emscripten's
# own toolchain file, with the libraries scripts/web-deps.sh built.
#
#   prefix=$(scripts/web-deps.sh | tail -n1)
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten-web.cmake \
#         -DZUV_WEB_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release
#
# scripts/build-web.sh does that and builds the site. ZUV_WEB_PREFIX is, with Emscripten's sysroot,
# the only place where libraries and headers are looked for, and pkg-config's only folder.

# Debian's emscripten package keeps its toolchain file here.
set(ZUV_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake CACHE FILEPATH
    "Emscripten's own CMake toolchain file")
if(NOT EXISTS "${ZUV_EMSCRIPTEN_TOOLCHAIN}")
  message(FATAL_ERROR "No Emscripten toolchain file at ${ZUV_EMSCRIPTEN_TOOLCHAIN}: apt-get install emscripten")
endif()
include("${ZUV_EMSCRIPTEN_TOOLCHAIN}")

# The toolchain file is read again inside try_compile projects: hand the prefix on.
set(ZUV_WEB_PREFIX "${ZUV_WEB_PREFIX}" CACHE PATH "Prefix of the web libraries built by scripts/web-deps.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUV_WEB_PREFIX ZUV_EMSCRIPTEN_TOOLCHAIN)
if(NOT ZUV_WEB_PREFIX AND DEFINED ENV{ZUV_WEB_PREFIX})
  set(ZUV_WEB_PREFIX "$ENV{ZUV_WEB_PREFIX}" CACHE PATH "" FORCE)
endif()
if(NOT ZUV_WEB_PREFIX OR NOT IS_DIRECTORY "${ZUV_WEB_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "ZUV_WEB_PREFIX='${ZUV_WEB_PREFIX}' is not a prefix made by scripts/web-deps.sh: "
                      "pass -DZUV_WEB_PREFIX=$(scripts/web-deps.sh | tail -n1)")
endif()

list(APPEND CMAKE_FIND_ROOT_PATH "${ZUV_WEB_PREFIX}")
# pkg-config sees the prefix alone, never the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${ZUV_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# Emscripten's libc++ has threads' headers; Threads::Threads finds nothing to link, by design.
set(THREADS_PREFER_PTHREAD_FLAG OFF)
