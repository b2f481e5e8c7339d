#!/bin/sh
# Builds the OBJ loader's fuzz target with clang (libFuzzer, ASan, UBSan) into the build tree and
# runs it briefly on a corpus seeded from the loader's fixtures and the show's models.
# Usage: run_obj_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
# Exits 77 (skipped) when clang or its fuzzer runtime is missing.
set -eu
src=$1
work=$2
seconds=${3:-30}
clangxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clangxx" ]; then
  echo "clang++ not found: fuzz smoke run skipped"
  exit 77
fi
mkdir -p "$work"
fuzzer="$work/obj_fuzz"
# The loader's sources: every file in model/ but the drawing, which needs OpenGL. The folder
# itself is compared too, so that a file added or removed there rebuilds the target.
set --
for f in "$src"/model/*.cpp; do
  case $f in */obj_draw.cpp) continue ;; esac
  set -- "$@" "$f"
done
stale=0
[ -x "$fuzzer" ] || stale=1
for f in "$src/model" "$src"/model/*.cpp "$src"/model/*.h "$src/tests/fuzz/obj_fuzz.cpp"; do
  if [ "$f" -nt "$fuzzer" ]; then stale=1; fi
done
if [ $stale -eq 1 ]; then
  if ! "$clangxx" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined \
        -fno-sanitize-recover=undefined -I"$src" \
        "$@" "$src/tests/fuzz/obj_fuzz.cpp" -o "$fuzzer.new" 2>"$work/build.log"; then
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
# The corpus grows from the fixtures on every run; the seeds are copied in afresh.
mkdir -p "$work/corpus"
cp "$src"/tests/model/fixtures/*.obj "$work/corpus/"
for f in "$src"/data/3d/*.obj; do
  [ -f "$f" ] && head -c 4096 "$f" > "$work/corpus/seed_$(basename "$f")"
done
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 "$work/corpus"
