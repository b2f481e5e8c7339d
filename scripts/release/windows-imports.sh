#!/usr/bin/env bash
# Checks that a folder of Windows programs starts on a bare Windows: every DLL that an .exe or .dll
# in it imports is either in the folder itself or one of Windows' own. Prints one line per program
# with its imports and where each was found; exits 1 naming what is missing.
#   windows-imports.sh DIR
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
command -v "$objdump" >/dev/null || { echo "windows-imports: $objdump not found" >&2; exit 2; }

# DLLs every 64-bit Windows since 7 has in its system folder (compared in lower case). Nothing else
# may be assumed on a viewer's machine: not the C++ runtime, not a graphics library.
system_dlls=" advapi32.dll bcrypt.dll cfgmgr32.dll comdlg32.dll dinput8.dll dwmapi.dll gdi32.dll
  glu32.dll hid.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll opengl32.dll
  setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll
  ws2_32.dll "
system_dlls=" $(tr -s '[:space:]' ' ' <<<"$system_dlls") "
# What the folder holds, in lower case (Windows finds DLLs whatever their case).
here=" $(cd "$dir" && ls -1 | tr 'A-Z' 'a-z' | tr '\n' ' ') "

missing=0
shopt -s nullglob nocaseglob
for f in "$dir"/*.exe "$dir"/*.dll; do
  line="$(basename "$f"):"
  for dll in $("$objdump" -p "$f" | awk '/DLL Name:/{print $3}'); do
    lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
    if [[ "$here" == *" $lower "* ]]; then line+=" $dll (here)"
    elif [[ "$system_dlls" == *" $lower "* || "$lower" == api-ms-win-* ]]; then line+=" $dll (Windows)"
    else line+=" $dll (MISSING)"; missing=$((missing + 1))
    fi
  done
  echo "$line"
done
if [ $missing -gt 0 ]; then
  echo "windows-imports: $missing imported DLL(s) are neither in $dir nor part of Windows" >&2
  exit 1
fi
