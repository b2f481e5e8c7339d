#!/bin/sh
# Builds the fuzz target of the texture loader's PNG decoder with clang (libFuzzer, ASan, UBSan) in
# a build of its own (-DZUV_FUZZ=ON: the loaders and the fuzz targets only, no OpenGL) under
# WORK_DIR, and runs it on a corpus seeded from the loader's fixture forms and small copies of the
# show's pictures (tests/fuzz/png_seeds).
# Usage: run_png_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS [more libFuzzer options]]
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
. "$(dirname "$0")/fuzz_build.sh"
build_fuzz_target textures_loader_fuzz_test -DZUV_FUZZ_LIBPNG_SOURCE="${LIBPNG_SOURCE:-}"
# The corpus grows from the seeds on every run; the seeds are copied in afresh.
mkdir -p "$work/corpus"
cp "$src"/tests/fuzz/png_seeds/*.png "$work/corpus/"
cd "$work"
# Leaks inside the system's libraries are suppressed by library.
LSAN_OPTIONS="suppressions=$src/tests/sanitize/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict="$src/tests/fuzz/png.dict" -print_final_stats=1 "$@" "$work/corpus"
