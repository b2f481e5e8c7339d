# shellcheck shell=bash
# Shared by the tests under Wine (sourced after tests/window/x_session.sh): the Wine prefix, the
# display the Windows programs use, and ending what a test left running.
# The sourcing script defines WORK (a scratch folder), XVFB_PID=0 and fail().
#
# One prefix for every test, kept outside the work tree and made once:
#   ${ZUV_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zuv-wine/prefix}
# A Wine session (one wineserver per prefix) dies with the X server it started on, taking every
# program of that session with it. So either all of a test run shares one X server (test.sh starts
# it and names it in ZUV_WINE_DISPLAY), or a test starts its own and holds the prefix's session
# lock until its session has ended.

export WINEPREFIX=${ZUV_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zuv-wine/prefix}
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs (the show needs neither), and no debugger that waits forever
# on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
WINE_OWN_SESSION=0
# A name only this test's files carry, to find its processes by their command lines (Wine shows a
# program's command line with its Windows path, Z:\tmp\tmp.XXXX\...).
WINE_TAG=$(basename "$WORK")

# Makes the prefix once; several tests may arrive together, so under a lock.
wine_prefix_ready() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock -w 300 8 || exit 1
        [ -f "$WINEPREFIX/.zuv-ready" ] && exit 0
        rm -rf "$WINEPREFIX"
        timeout 300 wineboot -i >"$WORK/wineboot.log" 2>&1 && timeout 120 wineserver -w &&
            touch "$WINEPREFIX/.zuv-ready"
    ) 8>"$(dirname "$WINEPREFIX")/prefix.lock" || fail "cannot make the Wine prefix: $(tail -5 "$WORK/wineboot.log")"
}

# Sets DISPLAY for Wine: test.sh's shared X server, or a private one with the session to itself.
wine_session_start() {
    if [ -n "${ZUV_WINE_DISPLAY:-}" ]; then
        export DISPLAY=$ZUV_WINE_DISPLAY
        xwininfo -root >/dev/null 2>&1 || fail "no X server answers on ZUV_WINE_DISPLAY=$DISPLAY"
    else
        mkdir -p "$(dirname "$WINEPREFIX")"
        exec 9>"$(dirname "$WINEPREFIX")/session.lock"
        flock -w 900 9 || fail "the Wine session stayed busy for 15 minutes"
        WINE_OWN_SESSION=1
        start_xvfb
    fi
    wine_prefix_ready
}

# Processes of this test still running under Wine (their command lines carry WINE_TAG).
wine_leftovers() { pgrep -f -- "$WINE_TAG" | grep -vx "$$" || true; }

# Ends whatever the test left running; an own session's wineserver too, before its X server goes.
# Prints the leftovers it had to end (a test may count them as a fault).
wine_session_end() {
    left=$(wine_leftovers)
    if [ -n "$left" ]; then
        # shellcheck disable=SC2086  # one process id a word
        ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" 2>/dev/null
        # shellcheck disable=SC2086
        kill $left 2>/dev/null
        sleep 1
        left=$(wine_leftovers)
        # shellcheck disable=SC2086
        [ -n "$left" ] && kill -9 $left 2>/dev/null
    fi
    if [ "$WINE_OWN_SESSION" = 1 ]; then
        # No wineserver runs when no Windows program was started: that is no failure of the test's.
        wineserver -k 2>/dev/null || true
        timeout 30 wineserver -w 2>/dev/null || true
    fi
    [ "$XVFB_PID" -gt 0 ] && kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=0
}

# A Linux path as Wine's Z: drive names it.
# shellcheck disable=SC1003  # tr's backslash, not an escaped quote
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
