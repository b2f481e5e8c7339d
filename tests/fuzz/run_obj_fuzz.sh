#!/bin/sh
# Builds the OBJ loader's fuzz target with clang (libFuzzer, ASan, UBSan) in a build of its own
# (the loader's target and the fuzz target only: -DZUV_FUZZ=ON) under WORK_DIR, and runs it
# briefly on a corpus seeded from the loader's fixtures and the show's models.
# Usage: run_obj_fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
# Exits 77 (skipped) when clang or its fuzzer runtime is missing.
set -eu
src=$1
work=$2
seconds=${3:-30}
. "$(dirname "$0")/fuzz_build.sh"
build_fuzz_target model_loader_fuzz_test
# The corpus grows from the fixtures on every run; the seeds are copied in afresh.
mkdir -p "$work/corpus"
cp "$src"/tests/model/fixtures/*.obj "$work/corpus/"
for f in "$src"/data/3d/*.obj; do
  [ -f "$f" ] && head -c 4096 "$f" > "$work/corpus/seed_$(basename "$f")"
done
cd "$work"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 "$work/corpus"
