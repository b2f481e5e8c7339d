# shellcheck shell=bash
# Shared by the window tests (sourced): a private X server and the X clients' helpers.
# The sourcing script defines WORK (a scratch folder), XVFB_PID=0 and fail().

# Starts a private X server (it picks a free display number itself and writes it to fd 3) and
# exports DISPLAY once the server answers.
start_xvfb() {
    exec 3>"$WORK/displayfd"
    # fd 9 may hold a session lock of the test's: the server must not keep it after the test.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 9>&- &
    # shellcheck disable=SC2034  # the sourcing script stops the server by it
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

# Answers the message box captioned $1 with key $2 and waits until it has gone. The key is sent
# again while a box of that caption is still there: a key that reaches the box before its program
# reads events is lost, and a box the X server dropped as it was made is shown again under a new id.
answer_box() {
    find_window "$1" >/dev/null || return 1
    gone=0
    for _ in $(seq 1 100); do
        # A dropped connection lists nothing, which is not the box having gone.
        tree=$(xwininfo -root -tree 2>/dev/null) || { sleep 0.2; continue; }
        id=$(printf '%s\n' "$tree" | grep -F "\"$1\"" | head -n 1 | awk '{print $1}')
        if [ -z "$id" ]; then
            gone=$((gone + 1))
            [ $gone -ge 5 ] && return 0
            sleep 0.2
            continue
        fi
        gone=0
        xdotool key --window "$id" "$2" >/dev/null 2>&1
        sleep 0.5
    done
    return 1
}

# What a failing test shows besides its message: the named windows and where the show's threads wait.
describe_session() {
    echo "--- named windows:"
    xwininfo -root -tree 2>/dev/null | grep -o '"[^"]*"' | sort | uniq -c
    if [ "${DEMO_PID:-0}" -gt 0 ] && [ -d "/proc/$DEMO_PID" ]; then
        echo "--- the show's threads (name, state, wait channel):"
        for task in "/proc/$DEMO_PID"/task/*; do
            echo "$(cat "$task/comm" 2>/dev/null) $(awk '{print $3}' "$task/stat" 2>/dev/null) $(cat "$task/wchan" 2>/dev/null)"
        done
        echo "--- its child processes:"
        ps -o pid,stat,wchan:20,args --ppid "$DEMO_PID" 2>/dev/null
    fi
}

# Client size "WxH" of a window.
window_size() {
    for _ in 1 2 3 4 5; do
        size=$(xwininfo -id "$1" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{if (w) print w "x" h}')
        [ -n "$size" ] && { echo "$size"; return 0; }
        sleep 0.2
    done
}

# Waits until a window named $1 has the client size $2 (the restart after F1 can take seconds on
# a loaded machine); prints the window id, or returns 1 with the last size seen on stderr.
wait_window_size() {
    seen=""
    for _ in $(seq 1 150); do
        id=$(find_window "$1") || return 1
        seen=$(window_size "$id")
        [ "$seen" = "$2" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    echo "$seen" >&2
    return 1
}
