# Shared by the window tests (sourced): a private X server and the X clients' helpers.
# The sourcing script defines WORK (a scratch folder), XVFB_PID=0 and fail().

# Starts a private X server (it picks a free display number itself and writes it to fd 3) and
# exports DISPLAY once the server answers.
start_xvfb() {
    exec 3>"$WORK/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    for _ in $(seq 1 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.1; done
    DISP=$(head -n 1 "$WORK/displayfd")
    [ -n "$DISP" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=:$DISP
    for _ in $(seq 1 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
    xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start"
}

# Runs an X client again when the server dropped its connection (Xvfb under load does that).
retry() { for _ in 1 2 3 4 5; do "$@" && return 0; sleep 0.2; done; return 1; }

# Waits for a top-level window whose name is $1; prints its id.
find_window() {
    for _ in $(seq 1 400); do
        id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | head -n 1 | awk '{print $1}')
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}
