# shellcheck shell=bash
# Shared by the fuzz runs (sourced): builds one fuzz target with clang (libFuzzer, ASan, UBSan) in
# a build of its own (-DZUV_FUZZ=ON) under $work/build and sets $fuzzer to it.
#   build_fuzz_target TARGET [more cmake options]
# Exits 77 (skipped) when clang or its fuzzer runtime is missing, 1 when the build fails.
# A library sourced by the fuzz runs: the variables it reads (work, src) and sets (fuzzer) are
# theirs.
# shellcheck disable=SC2034,SC2154
build_fuzz_target() {
  target=$1
  shift
  clangxx=$(command -v clang++ || command -v clang++-14 || true)
  clangc=$(command -v clang || command -v clang-14 || true)
  if [ -z "$clangxx" ] || [ -z "$clangc" ]; then
    echo "clang not found: fuzz smoke run skipped"
    exit 77
  fi
  mkdir -p "$work"
  log="$work/build.log"
  if ! { cmake -S "$src" -B "$work/build" -DZUV_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
           -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 \
           -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clangc" "$@" &&
         cmake --build "$work/build" --target "$target"; } >"$log" 2>&1; then
    cat "$log"
    if grep -q "libclang_rt.fuzzer\|cannot find -l\|unable to find library" "$log"; then
      echo "clang's fuzzer runtime is missing: fuzz smoke run skipped"
      exit 77
    fi
    exit 1
  fi
  fuzzer="$work/build/$target"
}
