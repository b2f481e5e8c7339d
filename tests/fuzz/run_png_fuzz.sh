#!/bin/sh
# Builds the PNG texture loader's fuzz target with clang (libFuzzer, ASan, UBSan) into the build
# tree and runs it on a corpus seeded from the loader's fixture forms and small copies of the
# show's pictures (tests/fuzz/png_seeds). The offscreen context comes from the platform layer.
# Usage: run_png_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS] [more libFuzzer options]
# With LIBPNG_SOURCE set to an unpacked libpng source tree of the installed version (for instance
# from `apt-get source libpng1.6`), libpng is compiled in with the fuzzer's coverage as well, so
# that the run is guided by, and its coverage figure counts, the decoder's own branches.
# Exits 77 (skipped) when clang or its fuzzer runtime is missing.
set -eu
src=$1
work=$2
seconds=${3:-30}
shift 2
[ $# -gt 0 ] && shift
clangxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clangxx" ]; then
  echo "clang++ not found: fuzz smoke run skipped"
  exit 77
fi
mkdir -p "$work"
fuzzer="$work/png_fuzz"
libpng=${LIBPNG_SOURCE:-}
[ -n "$libpng" ] && fuzzer="$work/png_fuzz_libpng"
rebuild=0
[ -x "$fuzzer" ] || rebuild=1
for f in runtime/texture_table.cpp runtime/texture_table.h platform/window.cpp platform/platform.h \
         tests/fuzz/png_fuzz.cpp; do
  [ "$src/$f" -nt "$fuzzer" ] && rebuild=1
done
if [ $rebuild -eq 1 ]; then
  common="-O1 -g -fno-sanitize-recover=undefined"
  pngflags=$(pkg-config --cflags libpng)
  pnglibs=$(pkg-config --libs libpng)
  pngobjects=""
  if [ -n "$libpng" ]; then
    mkdir -p "$work/libpng"
    cp "$libpng/scripts/pnglibconf.h.prebuilt" "$work/libpng/pnglibconf.h"
    pngflags="-I$libpng -I$work/libpng"
    pnglibs=""
    for c in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
             pngwio pngwrite pngwtran pngwutil; do
      pngobjects="$pngobjects $work/libpng/$c.o"
    done
  fi
  flags="-std=c++17 $common -I$src $(pkg-config --cflags sdl2) $pngflags"
  # The loader and the target carry the fuzzer's coverage; the platform layer only the sanitizers.
  for o in $pngobjects; do
    c=$(basename "$o" .o)
    "${clangxx%++*}" $common -fsanitize=fuzzer-no-link,address,undefined -I"$work/libpng" \
      -c "$libpng/$c.c" -o "$o"
  done
  if ! { "$clangxx" $flags -fsanitize=address,undefined -c "$src/platform/window.cpp" -o "$work/window.o" &&
         "$clangxx" $flags -fsanitize=fuzzer,address,undefined \
           "$src/runtime/texture_table.cpp" "$src/tests/fuzz/png_fuzz.cpp" "$work/window.o" $pngobjects \
           $(pkg-config --libs sdl2 gl zlib) $pnglibs -lm -o "$fuzzer.new"; } 2>"$work/build.log"; then
    if grep -q "libclang_rt.fuzzer\|cannot find -l\|unable to find library" "$work/build.log"; then
      cat "$work/build.log"
      echo "clang's fuzzer runtime is missing: fuzz smoke run skipped"
      exit 77
    fi
    cat "$work/build.log"
    exit 1
  fi
  mv "$fuzzer.new" "$fuzzer"
fi
# The corpus grows from the seeds on every run; the seeds are copied in afresh.
mkdir -p "$work/corpus"
cp "$src"/tests/fuzz/png_seeds/*.png "$work/corpus/"
cd "$work"
# The loader names every refused input on stderr, which the fuzzer closes; its own reports still
# appear. Leaks inside the system's libraries (Mesa, libdbus through SDL) are suppressed by library.
LSAN_OPTIONS="suppressions=$src/tests/sanitize/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict="$src/tests/fuzz/png.dict" -close_fd_mask=2 -print_final_stats=1 "$@" "$work/corpus"
