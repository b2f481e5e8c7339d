#!/bin/sh
# Runs a sanitizer build of the show with Mesa's libraries loaded for the whole process.
# Mesa unloads its driver when the context ends; LeakSanitizer looks for leaks at exit, when the
# driver's allocations can no longer be told apart from ours (they show as "<unknown module>"
# and no suppression can name them). Loaded from the start they stay, what they still hold is
# reachable, and what they leak carries their library's name for lsan.supp.
# Usage: keep_gl_driver.sh PROGRAM [ARGUMENTS...]
libs=""
for name in libEGL_mesa.so.0 libGLX_mesa.so.0; do
    path=$(/sbin/ldconfig -p | awk -v n="$name" '$1 == n && /x86-64|x86_64|64bit/ {print $NF; exit}')
    [ -z "$path" ] && path=$(/sbin/ldconfig -p | awk -v n="$name" '$1 == n {print $NF; exit}')
    [ -n "$path" ] && libs="$libs${libs:+:}$path"
    [ -n "$path" ] && driver="$(dirname "$path")/dri/swrast_dri.so"
done
[ -n "${driver:-}" ] && [ -f "$driver" ] && libs="$driver${libs:+:}$libs"
# The sanitizer runtime comes first in the program's own list of libraries, not before these.
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
LD_PRELOAD="$libs${LD_PRELOAD:+:$LD_PRELOAD}" exec "$@"
