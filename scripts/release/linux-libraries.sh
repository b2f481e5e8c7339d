#!/usr/bin/env bash
# Checks that the programs of an unpacked portable Linux archive (folder $1) start on any x86-64
# system with glibc 2.31 or newer and a desktop's libraries: every shared library they or the
# libraries in lib/ name is either in lib/ or one the system must bring itself (glibc, OpenGL,
# zlib, the sound server's client); lib/ holds none of the system's own (glibc, OpenGL/EGL/GLX,
# libdrm, libgbm, X11, xcb, Wayland, ALSA, the sound servers' clients, libstdc++, libgcc); no
# symbol needs a glibc newer than 2.31 or the system's libstdc++. Prints what each file needs and
# the highest versions; exits 1 naming what is wrong.
set -euo pipefail
dir=$1
GLIBC_FLOOR=2.31
# From the system, never bundled: what every desktop has (AppImage's exclusion list keeps these out).
SYSTEM_LIBS="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2
  libGL.so.1 libz.so.1 libpulse.so.0"
NEVER_BUNDLED='^(libc|libm|libdl|libpthread|librt|ld-linux.*|libGL|libGLX.*|libEGL.*|libOpenGL|libGLdispatch|libglapi|libdrm.*|libgbm|libX.*|libxcb.*|libwayland-.*|libasound|libpulse.*|libpipewire-.*|libjack|libstdc\+\+|libgcc_s|libz)\.so'
status=0
files=("$dir/demo" "$dir/demo-render")
for f in "$dir"/lib/*; do [ -e "$f" ] && files+=("$f"); done
for f in "$dir"/lib/*; do
  [ -e "$f" ] || continue
  if [[ $(basename "$f") =~ $NEVER_BUNDLED ]]; then echo "lib/$(basename "$f") must come from the system, not the archive"; status=1; fi
done
for f in "${files[@]}"; do
  rel=${f#"$dir"/}
  needed=$(objdump -p "$f" | awk '/NEEDED/ {print $2}' | tr '\n' ' ')
  runpath=$(objdump -p "$f" | awk '/RUNPATH|RPATH/ {print $2}')
  glibc=$(objdump -T "$f" | grep -oE 'GLIBC_[0-9.]+' | sort -uV | tail -1)
  cxx=$(objdump -T "$f" | grep -oE '(GLIBCXX|CXXABI)_[0-9.]+' | sort -uV | tail -1 || true)
  echo "$rel: needs ${needed% }; run path ${runpath:-none}; highest ${glibc:-no glibc symbol}${cxx:+, $cxx}"
  for n in $needed; do
    [ -e "$dir/lib/$n" ] && continue
    case " ${SYSTEM_LIBS//$'\n'/ } " in *" $n "*) continue ;; esac
    echo "$rel needs $n, which is neither in lib/ nor one the system brings"; status=1
  done
  if [ -n "$glibc" ] && [ "$(printf '%s\n' "GLIBC_$GLIBC_FLOOR" "$glibc" | sort -V | tail -1)" != "GLIBC_$GLIBC_FLOOR" ]; then
    echo "$rel needs $glibc, newer than glibc $GLIBC_FLOOR"; status=1
  fi
  [ -z "$cxx" ] || { echo "$rel needs the system's libstdc++ ($cxx): link it statically"; status=1; }
  # shellcheck disable=SC2016  # the run paths are the loader's literal $ORIGIN
  case "$rel" in
    lib/*) [ "$runpath" = '$ORIGIN' ] || { echo "$rel: run path '$runpath', not \$ORIGIN"; status=1; } ;;
    *) [ "$runpath" = '$ORIGIN/lib' ] || { echo "$rel: run path '$runpath', not \$ORIGIN/lib"; status=1; } ;;
  esac
done
exit $status
