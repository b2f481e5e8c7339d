#!/bin/sh
# Builds the OBJ loader's fuzz target with clang (libFuzzer, ASan, UBSan) in a build of its own
# (the loader's target and the fuzz target only: -DDEMO_FUZZ=ON) under WORK_DIR, and runs it
# briefly on a corpus seeded from the loader's fixtures and the show's models.
# Usage: run_obj_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
# Exits 77 (skipped) when clang or its fuzzer runtime is missing.
set -eu
src=$1
work=$2
seconds=${3:-30}
clangxx=$(command -v clang++ || command -v clang++-14 || true)
clangc=$(command -v clang || command -v clang-14 || true)
if [ -z "$clangxx" ] || [ -z "$clangc" ]; then
  echo "clang not found: fuzz smoke run skipped"
  exit 77
fi
mkdir -p "$work"
log="$work/build.log"
if ! { cmake -S "$src" -B "$work/build" -DDEMO_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
         -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clangc" &&
       cmake --build "$work/build" --target model_loader_fuzz; } >"$log" 2>&1; then
  cat "$log"
  if grep -q "libclang_rt.fuzzer\|cannot find -l\|unable to find library" "$log"; then
    echo "clang's fuzzer runtime is missing: fuzz smoke run skipped"
    exit 77
  fi
  exit 1
fi
fuzzer="$work/build/model_loader_fuzz"
# The corpus grows from the fixtures on every run; the seeds are copied in afresh.
mkdir -p "$work/corpus"
cp "$src"/tests/model/fixtures/*.obj "$work/corpus/"
for f in "$src"/data/3d/*.obj; do
  [ -f "$f" ] && head -c 4096 "$f" > "$work/corpus/seed_$(basename "$f")"
done
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 "$work/corpus"
