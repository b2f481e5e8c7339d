#!/usr/bin/env bash
# The habits the test command keeps: every tracked C/C++ file as its .clang-format writes it
# (clang-format --dry-run -Werror; `scripts/check-style.sh --fix` rewrites them in place), OpenGL
# included only through common/opengl.h, and every tracked shell script clean under shellcheck with
# the project's settings (.shellcheckrc: the warnings kept, each with its reason). Prints what
# differs and how many; exits 1 then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fix=0
[ "${1:-}" = --fix ] && fix=1
status=0

mapfile -t sources < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ $fix = 1 ]; then
  clang-format -i "${sources[@]}"
  echo "check-style.sh: ${#sources[@]} C/C++ files formatted"
  exit 0
fi
unformatted=0
for f in "${sources[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || { echo "not formatted: $f"; unformatted=$((unformatted + 1)); }
done
echo "check-style.sh: $unformatted of ${#sources[@]} C/C++ files differ from .clang-format" \
     "(clang-format --dry-run -Werror FILE shows where; scripts/check-style.sh --fix formats them)"
[ $unformatted = 0 ] || status=1

# OpenGL comes through common/opengl.h, which in the web build names the calls its emulation lacks
# to the compatibility's entry points: a file that includes GL/gl.h itself would draw wrongly
# there and only there. The compatibility itself and its native test see the real headers.
direct=$(git grep -lE '#include <GL/(gl|glu)\.h>' -- ':!common/opengl.h' ':!platform/web/' \
         ':!tests/web_gl_compat_test.cpp' || true)
if [ -n "$direct" ]; then
  printf 'includes GL/gl.h or GL/glu.h instead of "common/opengl.h": %s\n' "$direct"
  status=1
fi

# The source folders in one place (cmake/source_folders.txt): every top-level folder with tracked
# C/C++ sources is listed, and every listed one has its row in CONTRIBUTING.md's layout table.
mapfile -t listed < <(grep -v '^#' cmake/source_folders.txt | grep .)
for folder in $(printf '%s\n' "${sources[@]}" | grep / | cut -d/ -f1 | sort -u); do
  printf '%s\n' "${listed[@]}" | grep -qxF "$folder" ||
    { echo "cmake/source_folders.txt does not list $folder/, which holds C/C++ sources"; status=1; }
done
for folder in "${listed[@]}"; do
  grep -qF "| \`$folder/\`" CONTRIBUTING.md || { echo "CONTRIBUTING.md's layout table has no row for $folder/"; status=1; }
done

# Shell scripts: the .sh files and any other tracked file that starts with a shell's #! line.
scripts=()
while IFS= read -r f; do
  case "${f##*/}" in
    *.sh) scripts+=("$f") ;;
    *.*) ;;
    *) [ -f "$f" ] && head -n1 "$f" | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$f") ;;
  esac
done < <(git ls-files)
findings=$(shellcheck -f gcc "${scripts[@]}" || true)
count=$(printf '%s' "$findings" | grep -c . || true)
[ -z "$findings" ] || printf '%s\n' "$findings"
echo "check-style.sh: $count shellcheck findings in ${#scripts[@]} shell scripts"
[ "$count" = 0 ] || status=1
exit $status
