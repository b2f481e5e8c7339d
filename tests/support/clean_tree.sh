# shellcheck shell=bash
# Sourced by the tests that run a command as a user runs it in a fresh clone.
# copy_clean_tree SRC DEST: the files a clone of SRC would hold (tracked files, and new ones not
# ignored yet, so that uncommitted work is tested too), without any build folder, dist/ or cache.
copy_clean_tree() {
  mkdir -p "$2"
  (cd "$1" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar --null -T - -cf -) | tar -C "$2" -xf -
}
